/*
 * Edits the shell's search string and its match-case flag. accept hands both to StoreFindString,
 * which refuses an empty string.
 */
#include "ui/finddialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "harness/brannock.h"
#include "ui/dialogcontrols.h"
#include "ui/dialoglogic.h"
#include "ui/prompter.h"

namespace ui {

FindDialog::FindDialog(QWidget* parent, CBrannock& shell)
    : QDialog(parent), m_shell(shell), m_text(new QLineEdit(this)),
      m_matchCase(new QCheckBox(QStringLiteral("&Match upper / lower case"), this)) {
    setObjectName(QStringLiteral("FINDDIALOG"));
    setWindowTitle(QStringLiteral("Find String"));
    SetControlId(m_text, 108);
    SetControlId(m_matchCase, 109);
    // Input is capped at the same kFindChars that StoreFindString cuts to.
    m_text->setMaxLength(static_cast<int>(kFindChars));
    m_text->setText(QString::fromStdString(shell.SearchText()));
    // Pre-selecting the old text lets typing replace it.
    m_text->selectAll();
    m_matchCase->setChecked((shell.Flags() & SF_MATCHCASE) != 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Find What:"), m_text);
    form->addRow(m_matchCase);
    form->addRow(buttons);
}

void FindDialog::accept() {
    if (!StoreFindString(m_shell, m_text->text().toStdString(), m_matchCase->isChecked())) {
        // On refusal the dialog stays open, and neither the text nor the flag changes.
        Prompt(this, "Cannot search for empty string!", "ERROR!", MB_ICONINFORMATION);
        return;
    }
    QDialog::accept();
}

}  // namespace ui
