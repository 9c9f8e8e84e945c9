#include "app/PairWindow.h"

#include "app/PairView.h"
#include "app/PairViewModel.h"

QWidget* makePairWindow(HomeBaseStatus& status)
{
    auto* view = new PairView(new PairViewModel(status));
    view->setWindowTitle(QStringLiteral("Pair a phone"));
    view->setObjectName(QStringLiteral("pair"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    return view;
}
