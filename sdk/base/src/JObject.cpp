/*
 * Binds a tree of named JObjects to a parsed JSON text. Parse makes the object the owner of the
 * cJSON tree in m_root; Attach and Bind then point the m_node of each child at the member with the
 * child's name, or at null when there is none. Values are read from and written to these nodes
 * through CXJson, so a node is good only until the next Parse or Reset of the owner.
 */
#include "base/JObject.h"
#include <cstdio>
#include <cstring>
#include "base/CXJson.h"
#include "base/XLog.h"

using XBASIC::CXJson;

JObject::JObject(JObject* parent, const char* name) : m_node(nullptr), m_root(nullptr) {
    SetName(name);
    // The parent keeps a plain pointer that nothing here takes out again, so the child must stay
    // alive for as long as the parent is parsed or reset.
    if (parent) parent->m_children.push_back(this);
}

JObject::~JObject() {
    if (m_root) cJSON_Delete(m_root);
}

int JObject::Parse(const char* text) {
    // Configuration texts carry passwords: only their size reaches the trace.
    XLog_Message(3, 0, "SDK_LOG", "----------JSON---------\n[%s: %d bytes]\n----------END---------\n",
                 m_name.c_str(), text ? (int)std::strlen(text) : 0);
    Reset();
    m_root = text ? cJSON_Parse(text) : nullptr;
    // A named object looks itself up as a member of the text and returns 0 whether or not it is
    // there; an unnamed one stands for the whole text.
    if (!m_name.empty()) {
        Attach(m_root, -1);
        return 0;
    }
    m_node = m_root;
    if (!m_root) return -1;
    for (JObject* c : m_children) c->Attach(m_root, -1);
    return 0;
}

int JObject::Attach(cJSON* parent, int index) {
    cJSON* item = nullptr;
    if (parent) {
        if (index < 0) item = cJSON_IsObject(parent) ? cJSON_GetObjectItem(parent, m_name.c_str()) : nullptr;
        else item = cJSON_IsArray(parent) ? cJSON_GetArrayItem(parent, index) : nullptr;
    }
    return Bind(item);
}

int JObject::Bind(cJSON* item) {
    m_node = item;
    if (!item) return -1;
    if (cJSON_IsArray(item)) {
        // One walk along the element list: looking each element up by its index costs a walk
        // from the front every time, quadratic in answers of tens of thousands of elements.
        for (cJSON* el = item->child; el; el = el->next) {
            // JObject's own NewItem gives null, which skips the element.
            JObject* e = NewItem();
            if (!e) continue;
            m_children.push_back(e);
            e->Bind(el);
        }
    } else if (cJSON_IsObject(item)) {
        for (JObject* c : m_children) c->Attach(item, -1);
    }
    return 0;
}

const char* JObject::ToString() {
    // The returned pointer refers to m_text and is good until the next ToString.
    m_text = CXJson::ToStr(m_node, "").c_str();
    return m_text.c_str();
}

const char* JObject::GetName() { return m_name.c_str(); }

void JObject::SetName(const char* name) { m_name = name ? name : ""; }

int JObject::ToInt() { return CXJson::ToInt(m_node, 0); }

bool JObject::ToBool() { return CXJson::ToBool(m_node, 0); }

void JObject::SetStr(const char* text) { CXJson::SetNodeStr(m_node, text); }

void JObject::SetInt(int value) { CXJson::SetNodeInt(m_node, value); }

void JObject::SetBool(int value) { CXJson::SetNodeInt(m_node, value); }

void JObject::Reset() {
    // Children go first, because their nodes may point into the tree deleted next.
    for (JObject* c : m_children) c->Reset();
    if (m_root) cJSON_Delete(m_root);
    m_root = nullptr;
    m_node = nullptr;
}

JObject* JObject::NewItem() { return nullptr; }

void JIntObj::SetValue(int value) { CXJson::SetNodeInt(m_node, value); }

int JIntObj::Value() { return CXJson::ToInt(m_node, 0); }

void JBoolObj::SetValue(int value) { CXJson::SetNodeInt(m_node, value); }

bool JBoolObj::Value() { return CXJson::ToBool(m_node, 0); }

void JStrObj::SetValue(const char* text) {
    m_value = text ? text : "";
    CXJson::SetNodeStr(m_node, text);
}

const char* JStrObj::Value() {
    // Taken from the node on each call; the returned pointer is good until the next Value or
    // SetValue.
    m_value = CXJson::ToStr(m_node, "").c_str();
    return m_value.c_str();
}

int JIntHex::Value() { return devvalue::IntHexText(JStrObj::Value()).value; }

int JIntHex::ToInt() { return Value(); }

void JIntHex::SetValue(int value) {
    char b[32];
    // The cast writes a negative value as its 32-bit pattern: 255 gives "0xff" and -1 gives
    // "0xffffffff".
    std::snprintf(b, sizeof b, "0x%x", (unsigned)value);
    JStrObj::SetValue(b);
}

void JIntHex::SetInt(int value) { SetValue(value); }

void JIntHex::SetBool(int value) { SetValue(value); }
