// Management requests, access answers and relay replies as the agent reads them.
#include <json/json.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    AgentMessage m;
    int r = agent_http_parse(text, (int)size, &m);
    if (r == 1) {
        if (m.totalLength > (int)size || m.bodyStart + m.bodyLength != m.totalLength) __builtin_trap();
        Json::Value v;
        if (agent_json_parse(text + m.bodyStart, m.bodyLength, &v)) {
            std::string out = agent_json_write(v);
            Json::Value back;
            if (!agent_json_parse(out.data(), out.size(), &back)) __builtin_trap();
        }
        // Routing without binds: destroy and list touch only the agent's tables. A create
        // would open listening sockets, so it is left to the tests.
        if (m.url != "/createbind") {
            static AgentClient* agent = new AgentClient(AgentOptions());
            agent->HandleRequest(m.method, m.url, text + m.bodyStart, m.bodyLength);
        }
    }
    return 0;
}
