// The password form the account screens share: one order of checks, each screen's words, the
// rule only where asked, and one switch showing the new pair (never the old password).
#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "account/PasswordForm.h"
#include "account/UserInputCell.h"

namespace {

struct Fields {
    QWidget host;
    QLineEdit* old = new QLineEdit(&host);
    QLineEdit* pwd = new QLineEdit(&host);
    QLineEdit* confirm = new QLineEdit(&host);
    void set(const char* o, const char* p, const char* c) {
        old->setText(QString::fromUtf8(o));
        pwd->setText(QString::fromUtf8(p));
        confirm->setText(QString::fromUtf8(c));
    }
};

using P = PasswordForm::Problem;

TEST(PasswordForm, ChecksEmptyThenMismatchThenRule) {
    const struct {
        const char *old, *pwd, *confirm;
        P want;
    } cases[] = {
        {"old", "", "", P::Empty},
        {"old", "abcdefg1", "", P::Empty},
        {"old", "", "abcdefg1", P::Empty},  // empty before differing
        {"", "abcdefg1", "abcdefg1", P::Empty},
        {"old", "abcdefg1", "abcdefg2", P::Mismatch},
        {"old", "abcdefgh", "abcdefgh", P::Rule},  // no digit
        {"old", "12345678", "12345678", P::Rule},  // no letter
        {"old", "abc1", "abc1", P::Rule},          // too short
        {"old", "abcdefg1", "abcdefg1", P::None},
        {"x", "abcdefg1", "abcdefg1", P::None},     // the old one is not held to the rule
    };
    Fields f;
    PasswordForm form(f.old, f.pwd, f.confirm, PasswordForm::Words{}, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + "/" + c.pwd + "/" + c.confirm);
        f.set(c.old, c.pwd, c.confirm);
        EXPECT_EQ(form.problem(), c.want);
        EXPECT_EQ(form.matches(), std::string(c.pwd) == c.confirm);
    }
    f.set("old", "abcdefg1", "abcdefg1");
    EXPECT_EQ(form.password(), QStringLiteral("abcdefg1"));
    EXPECT_EQ(form.oldPassword(), QStringLiteral("old"));
}

TEST(PasswordForm, EachScreenNamesItsProblemsInItsWords) {
    Fields f;
    // Without an old field only the new pair counts; without a rule any matching pair passes.
    PasswordForm noRule(nullptr, f.pwd, f.confirm, PasswordForm::Words{.mismatch = "Confirm_New_Password_Error", .rule = nullptr}, nullptr);
    PasswordForm reset(nullptr, f.pwd, f.confirm, PasswordForm::Words{.empty = "Please input password"}, nullptr);
    const struct {
        const char *pwd, *confirm, *noRuleKey, *resetKey;
    } cases[] = {
        {"", "", "Password_empty", "Please input password"},
        {"a", "b", "Confirm_New_Password_Error", "Password_not_same"},
        {"12345678", "12345678", nullptr, "edit_pwd_error5"},
        {"abcdefg1", "abcdefg1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pwd) + "/" + c.confirm);
        f.set("", c.pwd, c.confirm);  // the old field is not the form's here
        const char* a = noRule.problemKey();
        const char* b = reset.problemKey();
        EXPECT_STREQ(a ? a : "", c.noRuleKey ? c.noRuleKey : "");
        EXPECT_STREQ(b ? b : "", c.resetKey ? c.resetKey : "");
    }
}

TEST(PasswordForm, EyeShowsTheNewPairOnlyAndPaintsItsState) {
    Fields f;
    PasswordForm form(f.old, f.pwd, f.confirm, PasswordForm::Words{}, nullptr);
    for (QLineEdit* e : {f.old, f.pwd, f.confirm}) EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    std::vector<bool> painted;
    form.setEyePainter([&](bool shown) { painted.push_back(shown); });
    auto* eye = new QPushButton(&f.host);
    auto* second = new QPushButton(&f.host);
    form.connectEye(eye);
    form.connectEye(second);
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_TRUE(form.shown());
    EXPECT_EQ(f.pwd->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(f.confirm->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(f.old->echoMode(), QLineEdit::Password);
    // Either switch turns the pair back.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(form.shown());
    EXPECT_EQ(f.pwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.confirm->echoMode(), QLineEdit::Password);
    EXPECT_EQ(painted, (std::vector<bool>{true, false}));

    PasswordForm::paintRoundEye(eye, true, true);
    EXPECT_TRUE(eye->property("selected").toBool());
    EXPECT_EQ(eye->property("imageName").toString(), QStringLiteral("icon_hide_sel.png"));
    EXPECT_TRUE(eye->styleSheet().contains(QStringLiteral("#1e6fd9")));
    PasswordForm::paintRoundEye(eye, false, false);
    EXPECT_FALSE(eye->property("selected").toBool());
    EXPECT_EQ(eye->property("imageName").toString(), QStringLiteral("icon_hide_nor.png"));
}

// The register form's rows: user name, password and its confirmation.
const PasswordForm::Row kRegisterRows[3] = {{"UserName", "UserInputTip", "userNameTF"},
                                            {"Password1", "PwdInputTip", "pwdTF"},
                                            {"Confirm_Password", "PwdInputTip2", "confrimTF"}};

TEST(PasswordForm, CellTableRowsAndTheirEyes) {
    QWidget host;
    UserInputCell* cells[3] = {};
    QWidget* table = PasswordForm::makeCellTable(&host, 6, kRegisterRows, cells);
    ASSERT_TRUE(table && cells[0] && cells[1] && cells[2]);
    EXPECT_EQ(table->objectName(), QStringLiteral("tbSettings"));
    EXPECT_EQ(cells[2]->inputTextField()->objectName(), QStringLiteral("confrimTF"));
    EXPECT_TRUE(cells[0]->toggleBtn()->isHidden());
    // Not an old password: the first row stays a plain field and is not checked.
    PasswordForm* form = PasswordForm::overCells(cells, false, PasswordForm::Words{}, &host);
    EXPECT_EQ(cells[0]->inputTextField()->echoMode(), QLineEdit::Normal);
    cells[1]->inputTextField()->setText(QStringLiteral("abcdefg1"));
    cells[2]->inputTextField()->setText(QStringLiteral("abcdefg1"));
    EXPECT_EQ(form->problem(), P::None);
    QTest::mouseClick(cells[2]->toggleBtn(), Qt::LeftButton);
    EXPECT_TRUE(cells[1]->toggleSelected());
    EXPECT_TRUE(cells[2]->toggleSelected());
    EXPECT_EQ(cells[1]->inputTextField()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(cells[1]->toggleBtn(), Qt::LeftButton);
    EXPECT_FALSE(cells[2]->toggleSelected());
    EXPECT_EQ(cells[2]->inputTextField()->echoMode(), QLineEdit::Password);
    // As the old password it is hidden and must be filled.
    PasswordForm* withOld = PasswordForm::overCells(cells, true, PasswordForm::Words{}, &host);
    EXPECT_EQ(cells[0]->inputTextField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(withOld->problem(), P::Empty);
}

// The rows of one table at a small phone's, a phone's and a desktop's width: their titles in
// one type (a long one on two lines, not in a smaller type), each whole in its label, and
// every field clear of its show/hide key.
TEST(PasswordForm, CellTableTitlesShareOneTypeAtEveryWidth) {
    QWidget host;
    UserInputCell* cells[3] = {};
    QWidget* table = PasswordForm::makeCellTable(&host, 6, kRegisterRows, cells);
    const char* titles[3] = {"User name", "Password", "Confirm password"};
    for (int i = 0; i < 3; ++i) cells[i]->customTitle()->setText(QLatin1String(titles[i]));
    for (int width : {300, 355, 1260}) {
        SCOPED_TRACE(width);
        table->resize(width, 3 * UserInputCell::kRowHeight);
        host.resize(width, 3 * UserInputCell::kRowHeight);
        table->layout()->activate();
        host.show();
        cells[0]->fitTitle();  // the texts changed after the rows were laid out
        for (int i = 0; i < 3; ++i) {
            QLabel* t = cells[i]->customTitle();
            EXPECT_EQ(t->font().pointSize(), cells[1]->customTitle()->font().pointSize()) << titles[i];
            const int needs = t->wordWrap() ? t->heightForWidth(t->width()) : t->sizeHint().height();
            EXPECT_LE(needs, t->height()) << titles[i] << " cut";
            if (!t->wordWrap()) EXPECT_LE(t->sizeHint().width(), t->width()) << titles[i] << " cut";
            if (cells[i]->toggleBtn()->isVisibleTo(cells[i]))
                EXPECT_LE(cells[i]->inputTextField()->geometry().right(), cells[i]->toggleBtn()->geometry().left()) << titles[i];
        }
    }
    EXPECT_EQ(cells[0]->customTitle()->font().pointSize(), 14);  // at a desktop's width nothing shrinks
}

TEST(PasswordForm, FieldsGoneBeforeTheFormAreEmpty) {
    auto* f = new Fields;
    PasswordForm form(f->old, f->pwd, f->confirm, PasswordForm::Words{}, nullptr);
    f->set("old", "abcdefg1", "abcdefg1");
    EXPECT_EQ(form.problem(), P::None);
    delete f;
    EXPECT_EQ(form.problem(), P::Empty);
    form.toggleShown();  // nothing left to show: no crash
}

} // namespace
