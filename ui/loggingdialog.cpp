/*
 * Edits one logging level per installed log destination, and the live levels change only on OK.
 * The constructor copies each destination's level into dialogLevel and keeps pointers to the
 * shell's destinations. Choosing a destination shows its pending level, and choosing a level
 * writes it to dialogLevel. accept hands all levels to StoreLevels. Setup calls the destination's
 * own procedure.
 */
#include "ui/loggingdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include "harness/brannock.h"
#include "ui/dialogcontrols.h"
#include "ui/dialoglogic.h"

namespace ui {

LoggingDialog::LoggingDialog(QWidget* parent, CBrannock& shell)
    : QDialog(parent), m_shell(shell), m_destination(new QComboBox(this)), m_level(new QComboBox(this)),
      m_setup(new QPushButton(QStringLiteral("&Setup"), this)) {
    setObjectName(QStringLiteral("LOGDIALOG"));
    setWindowTitle(QStringLiteral("Logging Options"));
    SetControlId(m_destination, 100);
    SetControlId(m_level, 101);
    SetControlId(m_setup, 102);

    for (LogDestination& d : shell.Destinations()) {
        // Only dialogLevel is written while the dialog is open, so Cancel leaves every level as it
        // was.
        d.dialogLevel = d.level;
        m_destinations.push_back(&d);
        m_destination->addItem(QString::fromStdString(d.name));
    }
    m_level->addItem(QStringLiteral("Off"));
    // Index 0 is Off and index n is level n, so the combo index and the level are the same number.
    for (int level = 1; level < kLevelChoices; ++level) m_level->addItem(QString::number(level));

    connect(m_destination, &QComboBox::currentIndexChanged, this, &LoggingDialog::DestinationChosen);
    // Only the user's choice counts: showing a destination's level must not store it.
    connect(m_level, &QComboBox::activated, this, &LoggingDialog::LevelChosen);
    connect(m_setup, &QPushButton::clicked, this, &LoggingDialog::Setup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Destination:"), m_destination);
    form->addRow(QStringLiteral("&Level:"), m_level);
    form->addRow(QString(), m_setup);
    form->addRow(buttons);

    // Adding the first item already selects index 0 without a later change signal, so
    // DestinationChosen is also called directly. With no destinations the index is -1, which
    // disables Setup.
    m_destination->setCurrentIndex(m_destinations.empty() ? -1 : 0);
    DestinationChosen(m_destination->currentIndex());
    m_destination->setFocus();
}

void LoggingDialog::DestinationChosen(int index) {
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < m_destinations.size();
    // Short-circuiting keeps the vector from being indexed when the index is out of range.
    m_setup->setEnabled(valid && (m_destinations[static_cast<std::size_t>(index)]->flags & SORREL_LOGCAP_SETUP) != 0);
    if (!valid) return;
    const DWORD level = m_destinations[static_cast<std::size_t>(index)]->dialogLevel;
    // A level past the end of the list is shown as the last entry. Only a level the user picks is
    // written back.
    m_level->setCurrentIndex(level < static_cast<DWORD>(kLevelChoices) ? static_cast<int>(level) : kLevelChoices - 1);
}

void LoggingDialog::LevelChosen(int index) {
    const int chosen = m_destination->currentIndex();
    // Ignored when no destination is selected or the level index is -1.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_destinations.size() || index < 0) return;
    m_destinations[static_cast<std::size_t>(chosen)]->dialogLevel = static_cast<DWORD>(index);
}

void LoggingDialog::Setup() {
    const int chosen = m_destination->currentIndex();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_destinations.size()) return;
    LogDestination& d = *m_destinations[static_cast<std::size_t>(chosen)];
    // The procedure receives its setup message, its private data, the application instance and
    // this dialog, each cast to an integer-sized argument.
    d.procedure(SORREL_LOG_SETUP, d.privateData, reinterpret_cast<uintptr_t>(m_shell.FrontEnd().Instance()),
                reinterpret_cast<intptr_t>(static_cast<QWidget*>(this)));
}

void LoggingDialog::accept() {
    // Levels are stored before the dialog closes, so a failure inside StoreLevels happens while
    // the dialog is still open.
    StoreLevels(m_shell);
    QDialog::accept();
}

}  // namespace ui
