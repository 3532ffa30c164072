#pragma once
#include "base/XSettingsMap.h"
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Values of the cloud side that a deployment may change: the request-token client key, the
// token slice position, the TLS CA file, host fallbacks and default service hosts. Defaults
// are built in (every host points at loopback); a key=value file overrides them.
class CCloudSettings : public XBASIC::XSettingsMap {
public:
    static CCloudSettings& Instance();

    // Reads "key=value" lines ("#" starts a comment) over the defaults; 0, or -1 when the
    // file cannot be read (the defaults stay).
    // Back to the built-in defaults.
    void ResetDefaults();


    // Host fallback pairs ("Fallback.<host>" keys), in key order.
    std::vector<std::pair<std::string, std::string>> Fallbacks() const;

    std::string ClientKey() const { return Get("ClientKey"); }
    int TokenSlice() const { return GetInt("TokenSlice", 8); }
    std::string CaFile() const { return Get("CaFile"); }

private:
    CCloudSettings();
};
