#pragma once
// The scale list of the ideas panel: a scrolling column of check boxes, one
// per scale, that edits the allowed-scales mask of the ideas panel's melody
// description and hands the description to the hub after every click. The
// list keeps its own copy of the mask; its check marks always show that
// copy, and a click writes the whole copy back into the description.

#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <vector>

class MelodyDescription;
class QCheckBox;

class ScalesList : public QWidget {
public:
    // The row's mask bit, a property of each check box.
    static constexpr const char* kTagProperty = "scaleBit";
    static constexpr int kRowCount = 18;
    static constexpr uint32_t kArbitraryScale = 0x10000;
    static constexpr uint32_t kArbitraryFixedPitchSet = 0x20000;

    explicit ScalesList(QWidget* parent = nullptr);

    // Binds the list to the description (which the caller owns) and builds
    // the rows from its mask; called once.
    void setMelodyDescription(MelodyDescription* description);
    // The click on a row.
    void toggleButton(QCheckBox* button);
    // The list's copy and the check marks; the description is not touched.
    void setChosenScales(uint32_t mask);
    // The list's copy only.
    void setScales(uint32_t mask) { m_scales = mask; }

    uint32_t scales() const { return m_scales; }
    const std::vector<QCheckBox*>& scaleButtons() const { return m_scale_buttons; }

private:
    uint32_t m_scales = 0;
    std::vector<QCheckBox*> m_scale_buttons;
    MelodyDescription* m_melody_description = nullptr;
    QCheckBox* m_arbitrary_scale_button = nullptr;
    QCheckBox* m_arbitrary_fixed_scale_button = nullptr;
};

class ScalesView : public QScrollArea {
public:
    ScalesView(const QRect& frame, QWidget* parent = nullptr);

    void setMelodyDescription(MelodyDescription* description);
    void setChosenScales(uint32_t mask);
    ScalesList* list() const { return m_list; }

private:
    ScalesList* m_list;
};
