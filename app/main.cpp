// The program: the Qt front end hosting the sound test module.
#include "app/parametersdialog.h"
#include "module/host/sorrel.h"
#include "ui/sorrelmain.h"

int main(int argc, char** argv) {
    SetParametersDialogHook(&ShowParametersDialog);
    return ui::SorrelMain(argc, argv, &NewTestModule);
}
