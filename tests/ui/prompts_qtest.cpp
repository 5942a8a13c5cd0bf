// Prompts on a real display (run under Xvfb): a prompt from a worker thread is shown
// on the GUI thread and its caller waits for the answer; one from the GUI thread is
// shown there. Nothing is answered by itself.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <thread>

#include "qtsupport.h"
#include "ui/prompter.h"

using namespace uitest;

class PromptsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (ui::IsHeadless()) QSKIP("needs a display");
    }

    void aWorkerWaitsForTheAnswerGivenOnTheGuiThread() {
        std::atomic<int> answer{0};
        std::atomic<bool> shown{false};
        QString caption, text;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            QVERIFY(box->icon() == QMessageBox::NoIcon);
            shown = true;
            QTest::qWait(100);  // the worker must still be waiting
            QCOMPARE(answer.load(), 0);
            box->button(QMessageBox::Yes)->click();
        });
        std::thread worker([&] { answer = ui::Prompt(nullptr, "Do you hear a tone?", "User Verification", MB_YESNO); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.load() != 0, 20000);
        worker.join();
        QVERIFY(shown);
        QCOMPARE(answer.load(), IDYES);
        QCOMPARE(caption, QStringLiteral("User Verification"));
        QCOMPARE(text, QStringLiteral("Do you hear a tone?"));
        QVERIFY(ui::AnsweredPrompts().empty());
    }

    void aGuiThreadPromptIsShownWithItsIcon() {
        WhenModal<QMessageBox>([](QMessageBox* box) {
            QCOMPARE(box->icon(), QMessageBox::Information);
            QCOMPARE(box->windowTitle(), QStringLiteral("Idiot!"));
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(ui::Prompt(nullptr, "Run count is not valid.", "Idiot!", MB_ICONINFORMATION), IDOK);
        WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        QCOMPARE(ui::Prompt(nullptr, "Again?", "Question", MB_YESNO), IDNO);
    }
};

QTEST_MAIN(PromptsTest)
#include "prompts_qtest.moc"
