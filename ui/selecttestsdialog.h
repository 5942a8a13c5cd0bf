#pragma once
// SELTESTS, "Select Tests": the module's items as a tree, the selection as a list;
// cases are added from the tree and removed from the list, and the list becomes the
// selection on OK. GUI thread only.
#include <QDialog>

class CBrannock;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class SelectTestsDialog : public QDialog {
    Q_OBJECT
public:
    SelectTestsDialog(QWidget* parent, CBrannock& shell);

    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidget* List() const { return m_list; }
    // Appends every test case at or below the tree item to the list.
    void AddItem(QTreeWidgetItem* item);
    void RemoveSelected();
    void RemoveAll();

    void accept() override;

private:
    void BuildTree();
    void AppendRow(unsigned item);
    void TreeMenu(const QPoint& at);
    void ListMenu(const QPoint& at);

    CBrannock& m_shell;
    QTreeWidget* m_tree;
    QTreeWidget* m_list;
};

}  // namespace ui
