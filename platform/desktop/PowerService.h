#pragma once

// Powering the computer off.
class PowerService {
public:
    virtual ~PowerService() = default;
    // Asks the system to power off; false when it refused.
    virtual bool powerOff() = 0;

    // The process-wide service; tests install a RecordingPowerService.
    static PowerService& instance();
    static void setInstance(PowerService* service);   // nullptr restores the real one
};

// logind's Manager.PowerOff on the system bus (interactive: the desktop's
// authorisation agent may ask for a password).
class LogindPowerService : public PowerService {
public:
    bool powerOff() override;
};

// Counts the requests and powers nothing off; installs itself while it lives.
class RecordingPowerService : public PowerService {
public:
    RecordingPowerService();
    ~RecordingPowerService() override;
    int powerOffCalls = 0;
    bool powerOff() override;
};
