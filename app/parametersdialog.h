#pragma once
// The "Kavra Test Parameters" dialog (5002) in Qt.
#include <QDialog>

#include "sys/wintypes.h"

class QCheckBox;
class QComboBox;

class ParametersDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParametersDialog(QWidget* owner);

    QComboBox* List(int control) const;
    QCheckBox* SpectrumBox() const { return m_spectrum; }

private:
    void Sync(QComboBox* const* lists, int index);

    QComboBox* m_output[3] = {};  // GUID, name, module
    QComboBox* m_input[3] = {};
    QCheckBox* m_spectrum = nullptr;
};

// Shows the dialog modally; 1 when closed with OK, else 0.
int ShowParametersDialog(HWND owner);
