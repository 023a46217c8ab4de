// The clicks of every slide, read from the slides' animation trees: a slide's click count is the number
// of click-triggered effects in its main sequence (effects started by a shape trigger do not count).
#pragma once

#include <com/sun/star/animations/XAnimationNode.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <vector>

#include "presenter/impress/office_listeners.h"

namespace temberlo::presenter::impress {

struct ClickMap {
  std::vector<int> counts;  // by page index
  ClickNodes nodes;         // the click-triggered nodes, for the show listener
  // Holds the nodes' proxies, which keeps their addresses (the keys of `nodes`) valid.
  std::vector<css::uno::Reference<css::animations::XAnimationNode>> held;

  int CountOf(int page) const {
    return page >= 0 && page < static_cast<int>(counts.size()) ? counts[static_cast<std::size_t>(page)] : 0;
  }
};

// Reads the map of a document's slides (remote calls: run it on the office's thread).
ClickMap ReadClickMap(const css::uno::Reference<css::drawing::XDrawPages>& pages);

}  // namespace temberlo::presenter::impress
