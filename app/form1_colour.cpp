// The colour corrections dialog towards the main window: its button, and its values and request
// flags, which the frame pipeline reads on every frame.
//
// HAND-OFF POINT for the colour corrections dialog: until it provides its values, the pipeline
// reads the neutral values held here.
#include "app/form1.h"

namespace pixmora {

void TForm1::settingsbtnClick() {}

const ColourSettings& TForm1::colourSettings() const {
    return m_colour;
}

ColourRequests& TForm1::colourRequests() {
    return m_colourRequests;
}

void TForm1::LoadColorSettings() {}

} // namespace pixmora
