/*
 * Adapts one Qt widget to the command layer's ICommandControl. The role comes from the widget's
 * class and the Tag from its "tag" property. Each getter or setter acts only when the widget is of
 * the matching class; otherwise it does nothing or returns 0, false or -1. GetChildren wraps the
 * tagged descendants in child adapters once and keeps them, so the pointers it returns live as
 * long as this adapter.
 */
#include "QtCommandControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <limits>

int WidgetTag(const QWidget* AWidget) {
    // A null widget, a missing property or a value that does not convert to int all give 0.
    const QVariant V = AWidget ? AWidget->property("tag") : QVariant();
    return V.isValid() ? V.toInt() : 0;
}

void SetWidgetTag(QWidget* AWidget, int ATag) {
    AWidget->setProperty("tag", ATag);
}

TQtCommandControl::TQtCommandControl(QWidget* AWidget) : FWidget(AWidget) {}
TQtCommandControl::~TQtCommandControl() = default;

// The checks run from the specific editors down to containers, and anything left over is crOther.
TCommandControlRole TQtCommandControl::GetRole() const {
    if (qobject_cast<QCheckBox*>(FWidget)) return crCheckBox;
    if (qobject_cast<QRadioButton*>(FWidget)) return crRadioButton;
    if (qobject_cast<QComboBox*>(FWidget)) return crComboBox;
    if (qobject_cast<QSpinBox*>(FWidget)) return crSpinEdit;
    if (qobject_cast<QDoubleSpinBox*>(FWidget)) return crFloatSpinEdit;
    // Only a widget whose class is exactly QWidget counts here; other QWidget subclasses that
    // reach this point and are neither group boxes nor frames are crOther.
    if (qobject_cast<QGroupBox*>(FWidget) || FWidget->metaObject() == &QWidget::staticMetaObject ||
        qobject_cast<QFrame*>(FWidget))
        return crContainer;
    return crOther;
}

int TQtCommandControl::GetTag() const {
    return WidgetTag(FWidget);
}

bool TQtCommandControl::GetChecked() const {
    if (auto* B = qobject_cast<QAbstractButton*>(FWidget)) return B->isChecked();
    return false;
}

void TQtCommandControl::SetChecked(bool AValue) {
    if (auto* B = qobject_cast<QAbstractButton*>(FWidget)) B->setChecked(AValue);
}

double TQtCommandControl::GetNumber() const {
    if (auto* S = qobject_cast<QSpinBox*>(FWidget)) return S->value();
    if (auto* D = qobject_cast<QDoubleSpinBox*>(FWidget)) return D->value();
    return 0;
}

void TQtCommandControl::SetNumber(double AValue) {
    if (auto* S = qobject_cast<QSpinBox*>(FWidget)) {
        // The value is rounded to the nearest integer: 2.6 gives 3, and halves go to even under
        // the default rounding mode, so 2.5 gives 2. A non-finite result, or one at or beyond the
        // int limits, leaves the spin box unchanged.
        const double R = std::nearbyint(AValue);
        if (std::isfinite(R) && R > std::numeric_limits<int>::min() && R < std::numeric_limits<int>::max())
            S->setValue(static_cast<int>(R));
    } else if (auto* D = qobject_cast<QDoubleSpinBox*>(FWidget)) {
        if (std::isfinite(AValue)) D->setValue(AValue);
    }
}

void TQtCommandControl::SetRange(double AMin, double AMax) {
    // Non-finite bounds or a reversed pair leave the current range as it is.
    if (!std::isfinite(AMin) || !std::isfinite(AMax) || AMin > AMax) return;
    if (auto* S = qobject_cast<QSpinBox*>(FWidget)) {
        auto Clip = [](double X) {
            return static_cast<int>(std::clamp(X, double(std::numeric_limits<int>::min()),
                                               double(std::numeric_limits<int>::max())));
        };
        // The integer range keeps only whole numbers inside the given bounds, so 0.5 to 3.7
        // becomes 1 to 3; bounds beyond int are clamped to its limits.
        S->setRange(Clip(std::ceil(AMin)), Clip(std::floor(AMax)));
    } else if (auto* D = qobject_cast<QDoubleSpinBox*>(FWidget)) {
        D->setRange(AMin, AMax);
    }
}

void TQtCommandControl::SetPresets(const std::string&, const std::string&) {}

int TQtCommandControl::GetItemCount() const {
    if (auto* C = qobject_cast<QComboBox*>(FWidget)) return C->count();
    return 0;
}

// Returns false with AValue untouched for a widget that is not a combo box, an index out of range
// or an item without data.
bool TQtCommandControl::GetItemValue(int AIndex, int& AValue) const {
    auto* C = qobject_cast<QComboBox*>(FWidget);
    if (!C || AIndex < 0 || AIndex >= C->count()) return false;
    const QVariant V = C->itemData(AIndex);
    if (!V.isValid()) return false;
    AValue = V.toInt();
    return true;
}

int TQtCommandControl::GetItemIndex() const {
    if (auto* C = qobject_cast<QComboBox*>(FWidget)) return C->currentIndex();
    return -1;
}

void TQtCommandControl::SetItemIndex(int AIndex) {
    if (auto* C = qobject_cast<QComboBox*>(FWidget)) C->setCurrentIndex(AIndex);
}

namespace {
// Walks depth-first in child order. A tagged widget is taken and its own subtree is not searched;
// an untagged one is searched through.
void CollectTagged(QWidget* AParent, std::vector<QWidget*>& AOut) {
    for (QObject* O : AParent->children()) {
        auto* W = qobject_cast<QWidget*>(O);
        if (!W) continue;
        if (W->property("tag").isValid())
            AOut.push_back(W);
        else
            CollectTagged(W, AOut);
    }
}
} // namespace

std::vector<ICommandControl*> TQtCommandControl::GetChildren() const {
    // The children are read once, so widgets tagged or added later are not picked up.
    if (!FChildrenRead) {
        FChildrenRead = true;
        std::vector<QWidget*> Tagged;
        CollectTagged(FWidget, Tagged);
        for (QWidget* W : Tagged)
            FChildren.push_back(std::make_unique<TQtCommandControl>(W));
    }
    std::vector<ICommandControl*> R;
    for (auto& C : FChildren)
        R.push_back(C.get());
    return R;
}
