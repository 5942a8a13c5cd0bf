/*
 * Builds the Run Options dialog from the harness's current settings and writes them back on OK.
 * The constructor reads one RunOptionsForm from the shell, makes a tagged control per field and
 * sets the starting enablement by hand. While the dialog is open, the two toggle handlers keep the
 * run count and Variable Iterations boxes in line with Stress. accept gathers every control into a
 * fresh form and closes only if StoreRunOptions takes it.
 */
#include "ui/runoptionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "harness/brannock.h"
#include "ui/dialogcontrols.h"
#include "ui/dialoglogic.h"
#include "ui/prompter.h"

namespace ui {

// Each box is parented to the dialog, so Qt deletes it with the dialog, and is tagged with its
// control id so it can be found by id.
QCheckBox* RunOptionsDialog::Check(const char* text, int id, bool checked) {
    auto* box = new QCheckBox(QString::fromLatin1(text), this);
    SetControlId(box, id);
    // This is set before any toggled connection exists, so the handlers do not run during
    // construction.
    box->setChecked(checked);
    return box;
}

RunOptionsDialog::RunOptionsDialog(QWidget* parent, CBrannock& shell) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("OPTIONSDIALOG"));
    setWindowTitle(QStringLiteral("Run Options"));
    // Everything shown comes from this one snapshot; edits reach the shell only through accept,
    // apart from the Stress case in StressToggled.
    const RunOptionsForm form = ReadRunOptions(shell);

    m_random = Check("&Random", 114, form.random);
    m_closeAfter = Check("C&lose after execution", 115, form.closeAfter);
    m_variable = Check("&Variable Iterations", 126, form.variableIterations);
    m_stress = Check("S&tress", 116, form.stress);
    m_screenSaver = Check("D&isable Screen Saver", 118, form.disableScreenSaver);
    m_runOnDrop = Check("Ru&n On Drag and Drop", 119, form.runOnDrop);
    m_quiet = Check("&Quiet", 120, form.quiet);

    m_runCount = new QLineEdit(QString::fromStdString(form.runCount), this);
    SetControlId(m_runCount, 117);
    // Typing is capped at kRunCountChars characters here, and at kPathChars for both paths below.
    m_runCount->setMaxLength(static_cast<int>(kRunCountChars));
    m_source = new QLineEdit(QString::fromStdString(form.sourcePath), this);
    SetControlId(m_source, 121);
    m_source->setMaxLength(static_cast<int>(kPathChars));
    m_destination = new QLineEdit(QString::fromStdString(form.destinationPath), this);
    SetControlId(m_destination, 122);
    m_destination->setMaxLength(static_cast<int>(kPathChars));

    auto* filterBox = new QGroupBox(QStringLiteral("Test Filter"), this);
    auto* filterLayout = new QVBoxLayout(filterBox);
    m_filter = new QButtonGroup(this);
    // The button group uses the control ids as its ids, so checkedId in accept gives the filter
    // value back directly; the radio whose id equals form.filter starts checked.
    for (auto [text, id] : {std::pair{"&Automated", kFilterAutomated}, std::pair{"&Manual", kFilterManual},
                            std::pair{"&Both", kFilterBoth}}) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), filterBox);
        SetControlId(radio, id);
        radio->setChecked(form.filter == id);
        m_filter->addButton(radio, id);
        filterLayout->addWidget(radio);
    }

    // setChecked ran before the handlers were connected, so this repeats their effect for the
    // starting state: Stress disables both the run count and Variable Iterations, and Variable
    // Iterations alone disables only the run count.
    if (form.stress) {
        m_runCount->setEnabled(false);
        m_variable->setEnabled(false);
    } else if (form.variableIterations) {
        m_runCount->setEnabled(false);
    }
    connect(m_stress, &QCheckBox::toggled, this, &RunOptionsDialog::StressToggled);
    connect(m_variable, &QCheckBox::toggled, this, &RunOptionsDialog::VariableIterationsToggled);

    auto* runCountLabel = new QLabel(QStringLiteral("R&un Count: "), this);
    runCountLabel->setBuddy(m_runCount);
    auto* sourceLabel = new QLabel(QStringLiteral("&Source Path:"), this);
    sourceLabel->setBuddy(m_source);
    auto* destinationLabel = new QLabel(QStringLiteral("&Destination Path:"), this);
    destinationLabel->setBuddy(m_destination);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_random, 0, 0);
    grid->addWidget(m_closeAfter, 1, 0);
    grid->addWidget(m_variable, 2, 0);
    grid->addWidget(m_stress, 3, 0);
    auto* runCountRow = new QHBoxLayout;
    runCountRow->addWidget(runCountLabel);
    runCountRow->addWidget(m_runCount);
    grid->addLayout(runCountRow, 4, 0);
    grid->addWidget(m_screenSaver, 5, 0);
    grid->addWidget(m_runOnDrop, 6, 0);
    grid->addWidget(m_quiet, 7, 0);
    grid->addWidget(filterBox, 0, 1, 4, 1);
    grid->addWidget(sourceLabel, 8, 0, 1, 2);
    grid->addWidget(m_source, 9, 0, 1, 2);
    grid->addWidget(destinationLabel, 10, 0, 1, 2);
    grid->addWidget(m_destination, 11, 0, 1, 2);
    grid->addWidget(buttons, 12, 0, 1, 2);
    m_random->setFocus();
}

void RunOptionsDialog::StressToggled(bool on) {
    if (on) {
        m_runCount->setEnabled(false);
        m_variable->setEnabled(false);
        {
            // Without the blocker, unchecking the box would fire VariableIterationsToggled(false),
            // which would re-enable the run count that was just disabled.
            QSignalBlocker quiet(m_variable);
            m_variable->setChecked(false);
        }
        // Takes effect at once, even if the dialog is then cancelled.
        m_shell.ClearFlags(SF_VARITER);
    } else {
        m_runCount->setEnabled(true);
        m_variable->setEnabled(true);
    }
}

// The run count field is editable exactly when Variable Iterations is unchecked.
void RunOptionsDialog::VariableIterationsToggled(bool on) { m_runCount->setEnabled(!on); }

void RunOptionsDialog::accept() {
    RunOptionsForm form;
    form.random = m_random->isChecked();
    form.closeAfter = m_closeAfter->isChecked();
    form.variableIterations = m_variable->isChecked();
    form.stress = m_stress->isChecked();
    form.disableScreenSaver = m_screenSaver->isChecked();
    form.runOnDrop = m_runOnDrop->isChecked();
    form.quiet = m_quiet->isChecked();
    // checkedId is -1 when no radio is checked, and that case is stored as kFilterNone.
    form.filter = m_filter->checkedId() < 0 ? kFilterNone : m_filter->checkedId();
    form.runCount = m_runCount->text().toStdString();
    form.sourcePath = m_source->text().toStdString();
    form.destinationPath = m_destination->text().toStdString();
    // When the store fails, the prompt shows and the early return keeps the dialog open with the
    // user's edits, so they can be corrected.
    if (!StoreRunOptions(m_shell, form)) {
        Prompt(this, "Run count is not valid.", "Idiot!", MB_ICONINFORMATION);
        return;
    }
    QDialog::accept();
}

}  // namespace ui
