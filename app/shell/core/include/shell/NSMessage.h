#pragma once
#include <QString>
#include <QVariant>

// The object carried by a bus message. obj may point at memory valid only during the post.
struct NSMessage {
    int param1 = 0;
    int param2 = 0;
    QVariant nsObj;
    QString strParam;
    QVariant objId;
    void* obj = nullptr;

    static NSMessage New(int p1) { return NewP1(nullptr, p1); }
    static NSMessage NewP1(void* o, int p1) {
        NSMessage m;
        m.obj = o;
        m.param1 = p1;
        return m;
    }
    static NSMessage NewP2(int p1, int p2, const QString& s) {
        NSMessage m;
        m.param1 = p1;
        m.param2 = p2;
        m.strParam = s;
        return m;
    }
};
