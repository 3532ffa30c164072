// The binding end to end: the simulated device's "Camera.Param" of channel 0 is read into a
// record, a changed "PictureFlip" is saved, and a fresh read shows it.
#include "E2EFixture.h"
#include "binding/ConfigControllerBase.h"
#include "shell/UISwitch.h"

namespace {

// A top-level record. Each member registers itself with its parent under its key, so Parse can
// fill it by name.
class CameraParam : public JObject {
public:
    CameraParam() : JObject(nullptr, "Camera.Param"), PictureFlip(this, "PictureFlip"), PictureMirror(this, "PictureMirror") {}
    JIntHex PictureFlip;
    JIntHex PictureMirror;
};

// Counts finished reads and writes and keeps their last code, so the test can wait for a hook and
// then judge its result.
class Screen : public ConfigControllerBase {
public:
    Screen() { loadViewIfNeeded(); }
    int got = 0, set = 0;
    qint64 lastGet = 0, lastSet = 0;

protected:
    void OnGetConfig(CfgParam* p) override {
        // The base runs first, so the record and its bound controls are up to date once got
        // changes. The parameter may be null, which counts with code 0.
        ConfigControllerBase::OnGetConfig(p);
        ++got;
        lastGet = p ? p->errorCode : 0;
    }
    void OnSetConfig(CfgParam* p) override {
        ConfigControllerBase::OnSetConfig(p);
        ++set;
        lastSet = p ? p->errorCode : 0;
    }
};

TEST_F(ConfigE2E, CameraParamReadChangedSavedAndReadAgain) {
    StartDevice();
    {
        // This screen and its record live in an inner scope. They are gone before the second read,
        // which therefore cannot be answered from their memory.
        Screen s;
        CameraParam rec;
        UISwitch flip;
        auto p = std::make_shared<CfgParam>("Camera.Param", QString::fromStdString(devId), 0, &rec, true, false);
        auto list = std::make_shared<UJObjectList>();
        list->append(UJObject::init(&flip, &rec.PictureFlip));
        p->setAutoUJ(list);
        s.AddConfig(p);
        s.GetConfig();
        // The answer arrives later, so the count is awaited before the code is looked at.
        ASSERT_TRUE(WaitFor([&] { return s.got > 0; }));
        ASSERT_GT(s.lastGet, 0);
        EXPECT_TRUE(rec.IsBound());
        EXPECT_EQ(rec.PictureFlip.ToInt(), 0);
        EXPECT_FALSE(flip.isOn());

        // Only the switch is changed. The save has to carry its state through the list into the
        // record and on to the device.
        flip.setOn(true);
        s.SetConfig("Camera.Param");
        ASSERT_TRUE(WaitFor([&] { return s.set > 0; }));
        EXPECT_GT(s.lastSet, 0);
    }
    Screen fresh;
    CameraParam rec;
    fresh.AddConfig(std::make_shared<CfgParam>("Camera.Param", QString::fromStdString(devId), 0, &rec, true, false));
    fresh.GetConfig("Camera.Param");
    ASSERT_TRUE(WaitFor([&] { return fresh.got > 0; }));
    ASSERT_GT(fresh.lastGet, 0);
    EXPECT_EQ(rec.PictureFlip.ToInt(), 1);
    EXPECT_EQ(rec.PictureMirror.ToInt(), 0);
}

} // namespace
