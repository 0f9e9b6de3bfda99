#pragma once

namespace vz {

// Ends the session and powers the machine off, forced (open programs do not
// get to object).
class PowerOff {
public:
    virtual ~PowerOff() = default;
    // True when the request was accepted.
    virtual bool powerOff() = 0;

protected:
    PowerOff() = default;
    PowerOff(const PowerOff&) = default;
    PowerOff& operator=(const PowerOff&) = default;
};

// Asks logind over the system bus (org.freedesktop.login1 PowerOff).
class LogindPowerOff final : public PowerOff {
public:
    bool powerOff() override;
};

} // namespace vz
