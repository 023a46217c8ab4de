// Walking the animation trees of the slides.
#include "presenter/impress/click_map.h"

#include <com/sun/star/animations/XAnimationNodeSupplier.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/presentation/EffectNodeType.hpp>

namespace temberlo::presenter::impress {
namespace {

using css::animations::XAnimationNode;
using css::uno::Reference;
using css::uno::UNO_QUERY;

// The node's "node-type" entry (css::presentation::EffectNodeType); -1 when it has none.
sal_Int16 NodeType(const Reference<XAnimationNode>& node) {
  // Takes the first "node-type" entry whose value extracts as sal_Int16; an entry with that name
  // but another value type is skipped.
  const css::uno::Sequence<css::beans::NamedValue> data = node->getUserData();
  for (sal_Int32 i = 0; i < data.getLength(); ++i) {
    sal_Int16 type = -1;
    if (data[i].Name == "node-type" && (data[i].Value >>= type)) return type;
  }
  return -1;
}

std::vector<Reference<XAnimationNode>> Children(const Reference<XAnimationNode>& node) {
  std::vector<Reference<XAnimationNode>> children;
  // Nodes that are not containers, such as single effects, give an empty list.
  Reference<css::container::XEnumerationAccess> access(node, UNO_QUERY);
  if (!access.is()) return children;
  Reference<css::container::XEnumeration> items = access->createEnumeration();
  while (items.is() && items->hasMoreElements()) {
    Reference<XAnimationNode> child(items->nextElement(), UNO_QUERY);
    // Elements that are not animation nodes are dropped.
    if (child.is()) children.push_back(child);
  }
  return children;
}

// Adds the click-triggered nodes below `node`, in the order the show plays them.
void CollectClicks(const Reference<XAnimationNode>& node, int slide, ClickMap& map) {
  for (const Reference<XAnimationNode>& child : Children(node)) {
    const sal_Int16 type = NodeType(child);
    // Interactive sequences hold effects started by shape triggers, so they are skipped and not
    // counted as clicks.
    if (type == css::presentation::EffectNodeType::INTERACTIVE_SEQUENCE) continue;
    // A click node is numbered but not descended into, because everything below it plays on that
    // same click. Numbering starts at 1: a slide 2 with three click nodes ends with counts[2] ==
    // 3, and its nodes get clicks 1, 2 and 3.
    if (type == css::presentation::EffectNodeType::ON_CLICK) {
      int& count = map.counts[static_cast<std::size_t>(slide)];
      map.nodes[child.get()] = ClickNode{.slide = slide, .click = ++count};
      // Keeping the reference alive keeps child.get(), the key used in nodes, valid.
      map.held.push_back(child);
      continue;
    }
    // Any other node, such as a grouping node, is searched further for click nodes.
    CollectClicks(child, slide, map);
  }
}

}  // namespace

ClickMap ReadClickMap(const Reference<css::drawing::XDrawPages>& pages) {
  ClickMap map;
  const sal_Int32 count = pages->getCount();
  // Every page first gets 0, so a page with no supplier, root or main sequence reports no clicks.
  // It also makes the index in CollectClicks valid, since slide < count.
  map.counts.assign(static_cast<std::size_t>(count), 0);
  for (sal_Int32 page = 0; page < count; ++page) {
    Reference<css::animations::XAnimationNodeSupplier> supplier(pages->getByIndex(page), UNO_QUERY);
    if (!supplier.is()) continue;
    const Reference<XAnimationNode> root = supplier->getAnimationNode();
    if (!root.is()) continue;
    for (const Reference<XAnimationNode>& sequence : Children(root)) {
      // Only the main sequence below the root is read.
      if (NodeType(sequence) == css::presentation::EffectNodeType::MAIN_SEQUENCE) {
        CollectClicks(sequence, static_cast<int>(page), map);
      }
    }
  }
  return map;
}

}  // namespace temberlo::presenter::impress
