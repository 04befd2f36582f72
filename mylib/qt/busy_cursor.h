#pragma once
// The wait cursor over the whole program while work runs on the user-interface thread.
// User-interface thread only.

namespace pixmora {

// Shows the wait cursor while it is on (from construction, or from set(true)) and takes it back
// when switched off or destroyed. Each BusyCursor counts once however often it is switched on;
// several may be on at the same time (Qt keeps a stack of override cursors).
class BusyCursor {
public:
    explicit BusyCursor(bool on = true) { set(on); }
    ~BusyCursor() { set(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void set(bool on);
    bool isOn() const { return m_on; }

private:
    bool m_on = false;
};

} // namespace pixmora
