#pragma once
#include <string>
#include <vector>
#include <cjson/cJSON.h>

// JSON-bound field model: a record names its typed members by their JSON names; parsing
// binds each member to its item in the parsed tree, reads take the value from the item,
// writes change the item in place, and printing gives the changed JSON back. The model
// never adds items: writes to members the text did not contain do nothing.
class JObject {
public:
    explicit JObject(JObject* parent = nullptr, const char* name = nullptr);
    virtual ~JObject();
    JObject(const JObject&) = delete;
    JObject& operator=(const JObject&) = delete;

    // 0; -1 when an unnamed object gets a text that does not parse. A named object binds
    // to the member of its name (and stays unbound when there is none).
    virtual int Parse(const char* text);
    // index -1: the member of parent with this object's name; else element index of an
    // array. 0, or -1 when there is no such item.
    virtual int Attach(cJSON* parent, int index);
    // The bound item as text; valid until the next call or the destruction.
    virtual const char* ToString();
    virtual const char* GetName();
    virtual void SetName(const char* name);
    virtual int ToInt();
    virtual bool ToBool();
    virtual void SetStr(const char* text);
    virtual void SetInt(int value);
    virtual void SetBool(int value);
    virtual void Reset();
    // Element factory of arrays; null here.
    virtual JObject* NewItem();

    cJSON* Node() const { return m_node; }
    bool IsBound() const { return m_node != nullptr; }
    int ChildCount() const { return (int)m_children.size(); }

protected:
    // Binds to item itself (null: unbound); array elements are bound this way, in one walk
    // over the array. 0, or -1 without an item.
    int Bind(cJSON* item);

    std::string m_name;
    cJSON* m_node;
    cJSON* m_root;
    std::vector<JObject*> m_children; // not owned
    std::string m_text;
};

class JIntObj : public JObject {
public:
    explicit JIntObj(JObject* parent = nullptr, const char* name = nullptr) : JObject(parent, name) {}
    virtual void SetValue(int value);
    int Value();
};

class JBoolObj : public JObject {
public:
    explicit JBoolObj(JObject* parent = nullptr, const char* name = nullptr) : JObject(parent, name) {}
    virtual void SetValue(int value);
    bool Value();
};

class JStrObj : public JObject {
public:
    explicit JStrObj(JObject* parent = nullptr, const char* name = nullptr) : JObject(parent, name) {}
    virtual void SetValue(const char* text);
    const char* Value();

protected:
    std::string m_value;
};

// An integer kept in the JSON as a text "0x%x".
class JIntHex : public JStrObj {
public:
    explicit JIntHex(JObject* parent = nullptr, const char* name = nullptr) : JStrObj(parent, name) {}
    using JStrObj::SetValue;
    int ToInt() override;
    void SetInt(int value) override;
    void SetBool(int value) override;
    virtual void SetValue(int value);
    int Value();
};

// An array of records T (T default-constructible: no parent, its record name). Elements
// exist from a parse to the next reset, one per array element of the last parse.
template <class T>
class JObjArray : public JObject {
public:
    explicit JObjArray(JObject* parent = nullptr, const char* name = nullptr) : JObject(parent, name) {}
    ~JObjArray() override { ClearElements(); }
    int Attach(cJSON* parent, int index) override {
        ClearElements();
        return JObject::Attach(parent, index);
    }
    void Reset() override {
        ClearElements();
        JObject::Reset();
    }
    JObject* NewItem() override {
        T* t = new T();
        m_items.push_back(t);
        return t;
    }
    int Size() const { return (int)m_items.size(); }
    T* Get(int i) { return (i >= 0 && i < Size()) ? m_items[(size_t)i] : nullptr; }
    T& operator[](int i) { return *m_items.at((size_t)i); }

private:
    void ClearElements() {
        for (T* t : m_items) delete t;
        m_items.clear();
        m_children.clear();
    }
    std::vector<T*> m_items;
};

// Records that read themselves from and write themselves to a JSON item.
class SJSONNode {
public:
    SJSONNode() {}
    virtual ~SJSONNode() {}
    virtual int FromJson(cJSON* item) = 0;
    virtual cJSON* ToJson() = 0;
};
