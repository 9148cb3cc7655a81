#include "gui/accounts/enterastab.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace sp;

class TestEnterAsTab final : public QObject
{
    Q_OBJECT

private slots:
    void enterMovesFocusAndIsSwallowed()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *name = new QLineEdit(&window);
        auto *disabled = new QLineEdit(&window);
        auto *password = new QLineEdit(&window);
        auto *ok = new QPushButton(QStringLiteral("OK"), &window);
        layout->addWidget(name);
        layout->addWidget(disabled);
        layout->addWidget(password);
        layout->addWidget(ok);
        disabled->setEnabled(false);
        EnterAsTab::install({name, password}, &window);
        int returnPressed = 0;
        connect(name, &QLineEdit::returnPressed, this, [&] { ++returnPressed; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("shop"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), password); // the disabled edit is skipped
        QCOMPARE(returnPressed, 0);
        QTest::keyClick(password, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), ok);
        QCOMPARE(name->text(), QStringLiteral("shop"));

        // Other keys pass through untouched.
        password->setFocus();
        QTest::keyClick(password, Qt::Key_A);
        QCOMPARE(password->text(), QStringLiteral("a"));
        QCOMPARE(QApplication::focusWidget(), password);
    }
};

QTEST_MAIN(TestEnterAsTab)
#include "test_enterastab.moc"
