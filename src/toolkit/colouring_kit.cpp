/*
 * Each colouring call goes to the GadgetToolkit first and is then recorded, so the records hold
 * what was asked for. PaintBackground takes no front colour; ColourGadget only records it.
 */
#include "toolkit/colouring_kit.h"

#include <algorithm>

namespace platform {

ColouringKit::ColouringKit(GadgetToolkit& gadgets) : gadgets_(gadgets) {}

void ColouringKit::ColourGadget(GadgetId gadget, ColourValue front, ColourValue back)
{
    gadgets_.PaintBackground(gadget, back);
    Remember({ColouringOperation::Gadget, gadget, front, back});
}

void ColouringKit::ColourButton(GadgetId gadget, ColourValue front, ColourValue back)
{
    gadgets_.SetButtonFace(gadget, front, back);
    Remember({ColouringOperation::Button, gadget, front, back});
}

void ColouringKit::Remember(ColouringRecord record)
{
    // The search compares the gadget alone, so ColourButton after ColourGadget replaces that
    // gadget's operation too.
    auto known = std::find_if(records_.begin(), records_.end(),
                              [&](const ColouringRecord& each) { return each.gadget == record.gadget; });
    if (known == records_.end())
        records_.push_back(record);
    else
        *known = record;
}

}  // namespace platform
