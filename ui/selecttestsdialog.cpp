/*
 * Shows the harness module's items as a tree and the current selection as a two-column list, and
 * turns the list back into the selection on OK. Each tree node carries its item index under
 * kItemRole, and each list row carries its name and path bytes under the same role in their
 * columns. Cases enter the list through AddItem, from a double-click, the Add Item button or the
 * tree's context menu. They leave it through RemoveSelected or RemoveAll. accept hands the rows to
 * StoreSelection and closes only if that succeeds.
 */
#include "ui/selecttestsdialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "ui/dialogcontrols.h"
#include "ui/dialoglogic.h"
#include "ui/images.h"

namespace ui {
namespace {

constexpr int kItemRole = Qt::UserRole;
constexpr int kNameColumn = 0;
constexpr int kPathColumn = 1;

// The second pixmap is shown while the row is selected; passing the same index twice keeps the
// icon unchanged.
QIcon TreeIcon(int normal, int selected) {
    QIcon icon(QPixmap::fromImage(TreeImage(normal)));
    icon.addPixmap(QPixmap::fromImage(TreeImage(selected)), QIcon::Selected);
    return icon;
}

}  // namespace

SelectTestsDialog::SelectTestsDialog(QWidget* parent, CBrannock& shell)
    : QDialog(parent), m_shell(shell), m_tree(new QTreeWidget(this)), m_list(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("SELTESTS"));
    setWindowTitle(QStringLiteral("Select Tests"));
    setFixedSize(600, 403);

    auto* casesLabel = new QLabel(QStringLiteral("&Test Cases:"), this);
    casesLabel->setGeometry(15, 10, 300, 18);
    casesLabel->setBuddy(m_tree);
    SetControlId(m_tree, 104);
    m_tree->setGeometry(15, 31, 450, 185);
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(kImageSize, kImageSize));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &SelectTestsDialog::TreeMenu);
    // A double-click adds only a test case; folders are added through the Add Item button or the
    // tree's menu.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const unsigned index = item->data(0, kItemRole).toUInt();
        if (CBrannock::IsTestCase(m_shell.Item(index))) AddItem(item);
    });

    auto* selectedLabel = new QLabel(QStringLiteral("&Selected Test Cases:"), this);
    selectedLabel->setGeometry(15, 223, 300, 18);
    selectedLabel->setBuddy(m_list);
    SetControlId(m_list, 105);
    m_list->setGeometry(15, 244, 570, 143);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Test"), QStringLiteral("Path")});
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(kNameColumn, 200);
    m_list->setColumnWidth(kPathColumn, 370);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, &SelectTestsDialog::ListMenu);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &SelectTestsDialog::RemoveSelected);

    struct Button {
        const char* text;
        int id;
        int y;
    };
    // Each button is placed at a fixed spot down the right edge, at its own y, to match the fixed
    // dialog size.
    for (const Button& b : {Button{"&Add Item", 110, 31}, Button{"&Remove Case", 112, 61}, Button{"R&emove All", 113, 91},
                            Button{"&OK", 1, 156}, Button{"&Cancel", 2, 186}}) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        SetControlId(button, b.id);
        button->setGeometry(480, b.y, 105, 26);
        switch (b.id) {
        case 110: connect(button, &QPushButton::clicked, this, [this] { AddItem(m_tree->currentItem()); }); break;
        case 112: connect(button, &QPushButton::clicked, this, &SelectTestsDialog::RemoveSelected); break;
        case 113: connect(button, &QPushButton::clicked, this, &SelectTestsDialog::RemoveAll); break;
        case 1:
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
            break;
        // Only the Cancel button, id 2, reaches this case.
        default: connect(button, &QPushButton::clicked, this, &QDialog::reject); break;
        }
    }

    BuildTree();
    // The list starts as the shell's existing selection, so the user edits the current selection
    // rather than starting from empty.
    for (DWORD item : m_shell.Selection()) AppendRow(item);
}

void SelectTestsDialog::BuildTree() {
    const QIcon folder = TreeIcon(0, 1);
    const QIcon testCase = TreeIcon(3, 3);
    auto* root = new QTreeWidgetItem(m_tree, {QString::fromStdString(m_shell.ModuleName())});
    root->setIcon(0, folder);
    root->setData(0, kItemRole, static_cast<unsigned>(kNoParent));
    // items maps each item index to its node, so a child can find the node of its parent.
    std::vector<QTreeWidgetItem*> items(m_shell.ItemCount(), nullptr);
    for (DWORD i = 0; i < m_shell.ItemCount(); ++i) {
        const DWORD parent = m_shell.Item(i)->dwParent;
        // A parent's node is used only when its index is below i and that node exists; otherwise
        // the node hangs under the root. Example: item 0 always goes under the root, and item 3
        // with dwParent 1 goes under node 1. An item whose parent comes later in the list also
        // lands under the root.
        QTreeWidgetItem* above = parent < i && items[parent] != nullptr ? items[parent] : root;
        auto* node = new QTreeWidgetItem(above, {QString::fromStdString(TreeText(m_shell, i))});
        node->setIcon(0, CBrannock::IsTestCase(m_shell.Item(i)) ? testCase : folder);
        node->setData(0, kItemRole, static_cast<unsigned>(i));
        items[i] = node;
    }
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
}

void SelectTestsDialog::AppendRow(unsigned item) {
    const SelectionRow row = RowFor(m_shell, item);
    // fromStdString reads the bytes as UTF-8, for display only.
    auto* line = new QTreeWidgetItem(m_list, {QString::fromStdString(row.name), QString::fromStdString(row.path)});
    // The names go back to the harness byte for byte, whatever their encoding.
    line->setData(kNameColumn, kItemRole, QByteArray::fromStdString(row.name));
    line->setData(kPathColumn, kItemRole, QByteArray::fromStdString(row.path));
}

void SelectTestsDialog::AddItem(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    // CasesUnder decides which indices are appended, and nothing here checks the list first, so
    // adding a case that is already listed gives a second row.
    for (DWORD index : CasesUnder(m_shell, item->data(0, kItemRole).toUInt())) AppendRow(index);
}

// Deleting a QTreeWidgetItem takes it out of its widget, so this removes the selected rows from
// the list.
void SelectTestsDialog::RemoveSelected() { qDeleteAll(m_list->selectedItems()); }

void SelectTestsDialog::RemoveAll() { m_list->clear(); }

void SelectTestsDialog::TreeMenu(const QPoint& at) {
    QTreeWidgetItem* item = m_tree->itemAt(at);
    if (item == nullptr) return;
    QMenu menu(this);
    QAction* add = menu.addAction(QStringLiteral("&Add Item"));
    if (menu.exec(m_tree->viewport()->mapToGlobal(at)) == add) AddItem(item);
}

// Unlike the tree menu, this one opens even over empty space, and Remove Case acts on the selected
// rows rather than on the row under the cursor.
void SelectTestsDialog::ListMenu(const QPoint& at) {
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("&Remove Case"));
    if (menu.exec(m_list->viewport()->mapToGlobal(at)) == remove) RemoveSelected();
}

void SelectTestsDialog::accept() {
    std::vector<SelectionRow> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        // The stored bytes are used rather than the shown text, so names that are not valid UTF-8
        // reach the harness unchanged.
        rows.push_back(SelectionRow{row->data(kNameColumn, kItemRole).toByteArray().toStdString(),
                                    row->data(kPathColumn, kItemRole).toByteArray().toStdString()});
    }
    if (!StoreSelection(m_shell, rows)) return;  // can't grow: stay open, nothing changed
    QDialog::accept();
}

}  // namespace ui
