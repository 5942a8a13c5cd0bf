/*
 * Lists the shell's log filters in a combo box. Configure is enabled only for a filter whose flags
 * include the configure capability, and pressing it calls that filter's procedure with this dialog
 * as owner. m_filters holds pointers into shell.Filters() in combo order, so an index means the
 * same filter in both.
 */
#include "ui/filtersdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <QPushButton>

#include "harness/brannock.h"
#include "ui/dialogcontrols.h"

namespace ui {

FiltersDialog::FiltersDialog(QWidget* parent, CBrannock& shell)
    : QDialog(parent), m_shell(shell), m_list(new QComboBox(this)),
      m_configure(new QPushButton(QStringLiteral("&Configure"), this)) {
    setObjectName(QStringLiteral("FILTERDIALOG"));
    setWindowTitle(QStringLiteral("Configure Filters"));
    SetControlId(m_list, 133);
    SetControlId(m_configure, 134);
    for (LogFilter& f : shell.Filters()) {
        m_filters.push_back(&f);
        m_list->addItem(QString::fromStdString(f.name));
    }
    connect(m_list, &QComboBox::currentIndexChanged, this, &FiltersDialog::FilterChosen);
    connect(m_configure, &QPushButton::clicked, this, &FiltersDialog::Configure);
    // OK and Cancel both just close.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_configure);
    layout->addWidget(buttons);
    // Adding the first item already made index 0 current before the signal was connected.
    // FilterChosen is therefore called directly to set the button for the starting state, which is
    // -1 when there are no filters.
    m_list->setCurrentIndex(m_filters.empty() ? -1 : 0);
    FilterChosen(m_list->currentIndex());
}

void FiltersDialog::FilterChosen(int index) {
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < m_filters.size();
    // The && stops before indexing when index is -1 or past the end.
    m_configure->setEnabled(valid && (m_filters[static_cast<std::size_t>(index)]->flags & SORREL_FILTERCAP_CONFIGURE) != 0);
}

void FiltersDialog::Configure() {
    const int index = m_list->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_filters.size()) return;
    LogFilter& f = *m_filters[static_cast<std::size_t>(index)];
    if (f.procedure == nullptr) return;
    // The front end's instance and this dialog, as owner window, are passed to the procedure as
    // integers. The return value is not looked at.
    f.procedure(SORREL_FILTER_CONFIGURE, f.privateData, reinterpret_cast<uintptr_t>(m_shell.FrontEnd().Instance()),
                reinterpret_cast<uintptr_t>(static_cast<QWidget*>(this)));
}

}  // namespace ui
