/*
 * Joins the contenders of three sources into one table, built on first use and kept until the
 * program ends, which the lookup by name scans in order.
 */
#include "rd/Contender.h"

#include "rd/FractalContender.h"
#include "rd/OtherCodecContender.h"
#include "rd/QuadtreeContender.h"

namespace rd {

const std::vector<const Contender*>& Contenders() {
    static const std::vector<const Contender*> all = [] {
        std::vector<const Contender*> list = FractalContenders();
        list.push_back(&QuadtreeContender());
        for (const Contender* c : OtherCodecContenders()) list.push_back(c);
        return list;
    }();
    return all;
}

// An unknown name gives null.
const Contender* FindContender(const std::string& name) {
    for (const Contender* c : Contenders())
        if (c->Name() == name) return c;
    return nullptr;
}

}  // namespace rd
