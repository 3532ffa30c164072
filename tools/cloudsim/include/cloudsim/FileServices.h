#pragma once
// File services of the simulated cloud: the firmware upgrade server ("/list", "/download")
// and the client-message server that publishes "LogInfo.txt" and advertisement files.
// Each keeps its own state; tests add them with CloudSim::AddService and an extra listener.
#include <map>
#include <mutex>
#include <string>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

// One firmware file the upgrade server offers for a firmware line (DevID).
struct Firmware {
    std::string devId;
    std::string fileName;
    std::string date;       // "YYYY-MM-DD"
    std::string content;    // the file's bytes
    std::string fileLevel = "1";
    std::string changeLog = "fixes";
    std::string md5;        // sent as "MD5" when not empty
    int announcedSize = -1; // FileSize sent in the check reply (-1: the content's size)
    std::string rawNames;   // non-empty: "FileName"/"DevID"/"Date" sent exactly as these, "|"-joined
};

// Upgrade server on the listener tag "upgrade": service ids "upgrade:list" (newer firmware
// than "CurVersion" of "DevID": 200 with its record, else 204) and "upgrade:download"
// (the file named by DevID, FileName and Date, else 404). Fault switches per service id.
class UpgradeService : public Service {
public:
    explicit UpgradeService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
    void SetFirmware(const Firmware& f);
    void Clear();
    // A download reply cut to this many bytes of body (-1: whole).
    void SetDownloadCut(int bytes);
private:
    CloudSim& m_sim;
    std::mutex m_lock;
    std::map<std::string, Firmware> m_files;
    int m_cut = -1;
};

// Client-message server on the listener tag "cm": any GET under the folder is answered from
// the file table (service id "cm:<last path component>"), 404 for unknown names.
class ClientMessageService : public Service {
public:
    explicit ClientMessageService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
    // Serves body at path (e.g. "/rizodede/LogInfo.txt"); an empty path list clears.
    void SetFile(const std::string& path, const std::string& body);
    void Clear();
private:
    CloudSim& m_sim;
    std::mutex m_lock;
    std::map<std::string, std::string> m_files;
};

}  // namespace cloudsim
