/*
 * Lets the user choose the output and input devices for the tests, and whether power tests show a
 * spectrum. Each side has three combo boxes that list the same devices by GUID, name and module. A
 * choice in any of them selects that device at once through ChooseOutputDevice or
 * ChooseInputDevice, and Sync moves the other two boxes to the same index. OK then calls
 * ApplyParameters and accepts the dialog.
 */
#include "app/parametersdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "module/host/mixermap.h"
#include "module/host/parameters.h"

namespace {

void Fill(QComboBox* list, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) list->addItem(QString::fromStdString(text));
}

// One side: a caption, then GUID, name and module lists on their own rows.
void AddSide(QGridLayout* grid, int row, const char* caption, QComboBox** lists, const DeviceLists& devices,
             const int* controls) {
    // The caption spans both columns and the three lists take rows row+1 to row+3, so the input
    // side starts at row 4.
    grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0, 1, 2);
    const char* labels[3] = {"GUID:", "Name:", "Module:"};
    const std::vector<std::string>* texts[3] = {&devices.guids, &devices.names, &devices.modules};
    for (int i = 0; i < 3; ++i) {
        lists[i] = new QComboBox;
        lists[i]->setObjectName(QString::number(controls[i]));
        lists[i]->setMinimumContentsLength(40);
        Fill(lists[i], *texts[i]);
        // One index selects the same device in all three lists, so the three vectors must be
        // parallel.
        lists[i]->setCurrentIndex(devices.selected);
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i])), row + 1 + i, 0);
        grid->addWidget(lists[i], row + 1 + i, 1);
    }
}

}  // namespace

ParametersDialog::ParametersDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Kavra Test Parameters"));
    setObjectName(QString::number(IDD_PARAMETERS));
    auto* grid = new QGridLayout;
    const int outputControls[3] = {IDC_OUTPUT_GUID, IDC_OUTPUT_NAME, IDC_OUTPUT_MODULE};
    const int inputControls[3] = {IDC_INPUT_GUID, IDC_INPUT_NAME, IDC_INPUT_MODULE};
    AddSide(grid, 0, "Output device to use for tests:", m_output, OutputDeviceLists(), outputControls);
    AddSide(grid, 4, "Input Device to use for tests:", m_input, InputDeviceLists(), inputControls);

    m_spectrum = new QCheckBox(QStringLiteral("Show Spectrum for power tests"));
    m_spectrum->setObjectName(QString::number(IDC_SHOW_SPECTRUM));
    m_spectrum->setChecked(g_fShowSpectrum != FALSE);
    // Written to the global as soon as the box is toggled, not when OK is pressed.
    connect(m_spectrum, &QCheckBox::toggled, this, [](bool on) { g_fShowSpectrum = on ? TRUE : FALSE; });

    for (QComboBox* list : m_output) {
        // activated fires only on a user's choice, so the setCurrentIndex calls in Sync do not
        // re-enter this handler.
        connect(list, &QComboBox::activated, this, [this](int index) {
            ChooseOutputDevice(index);
            Sync(m_output, index);
        });
    }
    for (QComboBox* list : m_input) {
        connect(list, &QComboBox::activated, this, [this](int index) {
            ChooseInputDevice(index);
            Sync(m_input, index);
        });
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ApplyParameters();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_spectrum);
    layout->addWidget(buttons);
}

// Finds a list whose object name is its control id; returns nullptr for an id that no list has.
QComboBox* ParametersDialog::List(int control) const {
    return findChild<QComboBox*>(QString::number(control));
}

void ParametersDialog::Sync(QComboBox* const* lists, int index) {
    for (int i = 0; i < 3; ++i) {
        if (lists[i]->currentIndex() != index) lists[i]->setCurrentIndex(index);
    }
}

int ShowParametersDialog(HWND owner) {
    ParametersDialog dialog(static_cast<QWidget*>(owner));
    // Returns 1 for OK, and 0 for Cancel or for closing the window.
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
