/*
 * Answers which way the screen is held, through a provider that can be swapped. With none set, a
 * fixed one answers portrait.
 */
#include "shell/Orientation.h"
#include "shell/NotificationCenter.h"

namespace {
class Fixed : public IOrientationProvider {
public:
    Orientation orientation() override { return Portrait; }
};
IOrientationProvider* g_provider = nullptr;
} // namespace

IOrientationProvider* OrientationProvider() {
    static Fixed f;
    return g_provider ? g_provider : &f;
}
// The pointer is not owned and must outlive its use; null brings the fixed provider back.
void SetOrientationProvider(IOrientationProvider* p) { g_provider = p; }

void SettableOrientationProvider::set(Orientation o) {
    // Stored before the post, so an observer that asks gets the new value.
    m_o = o;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::OrientationDidChange));
}
