// The "Kavra Test Parameters" dialog with the private server's `pulse` PCM listed
// beside two reference cards: the lists follow the device table, and a device
// chosen there is the one the tests drive after OK.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <memory>

#include "app/parametersdialog.h"
#include "framesupport.h"
#include "kavra/alsa/mixer.h"
#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/host/parameters.h"
#include "sys/clock.h"

namespace {

// Collects every item's text in list order, so a whole combo box can be compared with a
// QStringList in one QCOMPARE; an empty box gives an empty list.
QStringList Texts(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
}

}  // namespace

class ParametersDialogAlsaTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: it probes the pulse mixer first, skipping without a sound server
    // unless SORREL_REQUIRE_ALSA turns the skip into a failure.
    void init() {
        std::shared_ptr<kavra::alsa::AlsaMixer> mixer;
        if (kavra::alsa::AlsaMixer::Open("pulse", "pulse", &mixer) != MMSYSERR_NOERROR) {
            if (std::getenv("SORREL_REQUIRE_ALSA") != nullptr) QFAIL("no sound server behind ALSA's pulse devices");
            QSKIP("no sound server behind ALSA's pulse devices");
        }
        // These tests expect an unscaled clock, with a factor of exactly 1.
        QCOMPARE(sys::Clock::Factor(), 1.0);
        UseReferenceDevice("cards=2");
        ::setenv("SORREL_ALSA_PCMS", "pulse", 1);
        // The session starts only after the reference cards and SORREL_ALSA_PCMS are set, so both
        // tables it builds hold three entries: the PCM and two cards.
        m_session = std::make_unique<SorrelSession>();
        QVERIFY(m_session->Start());
        QCOMPARE(g_cKavraDevices, 3);
        QCOMPARE(g_cKavraCDevices, 3);
    }
    // The session ends before the variable is unset, so the next init starts from a clean
    // environment.
    void cleanup() {
        m_session.reset();
        ::unsetenv("SORREL_ALSA_PCMS");
    }

    void theListsShowThePcmAndTheCardsInTableOrder() {
        ParametersDialog dialog(nullptr);
        // Each side's three lists, in the same order as the comparisons below: GUID, name, module.
        const int output[3] = {IDC_OUTPUT_GUID, IDC_OUTPUT_NAME, IDC_OUTPUT_MODULE};
        const int input[3] = {IDC_INPUT_GUID, IDC_INPUT_NAME, IDC_INPUT_MODULE};
        for (int side = 0; side < 2; ++side) {
            // Side 0 is playback and side 1 is capture, each read from its own table.
            const KAVRADEVICE* table = side == 0 ? g_KavraDevices : g_KavraCDevices;
            const int* controls = side == 0 ? output : input;
            QStringList guids, names, modules;
            for (int i = 0; i < 3; ++i) {
                guids << QString::fromLatin1(table[i].szGuid);
                names << QString::fromLatin1(table[i].szDescription);
                modules << QString::fromLatin1(table[i].szModule);
            }
            QCOMPARE(Texts(dialog.List(controls[0])), guids);
            QCOMPARE(Texts(dialog.List(controls[1])), names);
            QCOMPARE(Texts(dialog.List(controls[2])), modules);
            // The PCM comes first in both tables, followed by the two reference cards.
            QCOMPARE(modules, (QStringList{"pulse", "kavraref", "kavraref"}));
            QVERIFY(names[0].contains(QStringLiteral("pulse")));
            QCOMPARE(names[1], side == 0 ? QStringLiteral("Sorrel Reference Sound Card")
                                         : QStringLiteral("Sorrel Reference Sound Card Input"));
        }
        // With no choice made yet, the playback name list opens on the PCM.
        QCOMPARE(dialog.List(IDC_OUTPUT_NAME)->currentIndex(), 0);
    }

    void choosingADeviceAndOkSelectsIt() {
        QCOMPARE(g_lpKavraGuid, &g_KavraDevices[0].guid);
        // This mixer ID is kept so the test can see it change and later come back.
        const UINT pulseMixer = g_uintPlaybackMixer;
        // The second reference card for playback, the PCM again for capture.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<ParametersDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QComboBox* name = dialog->List(IDC_OUTPUT_NAME);
            name->setCurrentIndex(2);
            // setCurrentIndex does not emit activated, so the signal is sent by hand; the dialog's
            // handler is what moves the GUID list to 2.
            emit name->activated(2);
            QCOMPARE(dialog->List(IDC_OUTPUT_GUID)->currentIndex(), 2);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // The dialog answers 1 when OK is clicked.
        QCOMPARE(ShowParametersDialog(nullptr), 1);
        QCOMPARE(g_lpKavraGuid, &g_KavraDevices[2].guid);
        QVERIFY(g_uintPlaybackMixer != pulseMixer);
        // The capture choice was not touched, so it stays on the PCM.
        QCOMPARE(g_lpKavraCGuid, &g_KavraCDevices[0].guid);

        // And back to the PCM, chosen by its GUID.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<ParametersDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // This time the device is chosen through the GUID list rather than the name list.
            QComboBox* guid = dialog->List(IDC_OUTPUT_GUID);
            guid->setCurrentIndex(0);
            emit guid->activated(0);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(ShowParametersDialog(nullptr), 1);
        QCOMPARE(g_lpKavraGuid, &g_KavraDevices[0].guid);
        QCOMPARE(g_uintPlaybackMixer, pulseMixer);
        QCOMPARE(g_fNoMixer, FALSE);
    }

private:
    // Created in init and reset in cleanup, so each test gets its own session.
    std::unique_ptr<SorrelSession> m_session;
};

// QTEST_MAIN creates the QApplication that the modal dialog needs.
QTEST_MAIN(ParametersDialogAlsaTest)
#include "parametersdialog_alsa_qtest.moc"
