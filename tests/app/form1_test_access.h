#pragma once
// The tests' way to the main window's private state (its fields, controls, dialogs, settings store
// and timers), as Qt's own tests reach private parts through a friend. `state(form).lastbmp` reads
// what the window's handlers call `lastbmp`.

#include "app/form1.h"

namespace pixmora {

struct Form1TestAccess {
    static Form1State& state(TForm1& form) { return form; }
    static const Form1State& state(const TForm1& form) { return form; }
};

namespace test {

inline Form1State& state(TForm1& form) {
    return Form1TestAccess::state(form);
}
inline const Form1State& state(const TForm1& form) {
    return Form1TestAccess::state(form);
}

} // namespace test
} // namespace pixmora
