#pragma once
#include <array>
#include <cstddef>

// The screens one area opens from another through the ScreenRegistry, named by type instead of
// by a free string: a misspelt screen does not compile, and the program's link fails when a
// screen here has no maker (ScreenRegistry::provideAll). A new screen goes into this one list.
#define XS_SCREEN_IDS(X)                   \
    X(LocalVideoViewController)            \
    X(MyPictureVC)                         \
    X(FunctionPushViewController)          \
    X(ProtectAccountViewController)        \
    X(NewRegisterViewController)           \
    X(RegisterViewController)              \
    X(PeripheralsManagementViewController) \
    X(PictureSettingViewController)        \
    X(SetPasswordViewController)           \
    X(WiFiSettingViewController)           \
    X(StorageSettingViewController)        \
    X(SmartAnalyticsViewController)        \
    X(MenuViewController)                  \
    X(SystemInfoConfigViewController)      \
    X(PlayBackViewController)              \
    X(SelectDeviceListViewController)      \
    X(DownLoadViewController)

enum class ScreenId {
#define XS_SCREEN_ENUM(name) name,
    XS_SCREEN_IDS(XS_SCREEN_ENUM)
#undef XS_SCREEN_ENUM
};

inline constexpr std::array kScreenNames{
#define XS_SCREEN_NAME(name) #name,
    XS_SCREEN_IDS(XS_SCREEN_NAME)
#undef XS_SCREEN_NAME
};
inline constexpr std::size_t kScreenCount = kScreenNames.size();

// The class name of the screen (what its objectName and the logs say).
constexpr const char* screenName(ScreenId id) {
    const auto i = static_cast<std::size_t>(id);
    return i < kScreenCount ? kScreenNames[i] : "";
}
