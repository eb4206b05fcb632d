// tin_order.cpp - the order of the candidate triangles of a triangulation:
// a bucket quadtree over the triangle boxes, read depth-first. Where
// triangles overlap, the first candidate that holds a position wins, so this
// order decides; it is the order in which PROJ's tinshift tries them.
#include "tin_order.h"

#include <cstddef>
#include <utility>

namespace kform {

namespace {

// The bucket quadtree that fixes the order of the candidates: a node keeps
// up to eight boxes; the ninth splits it into four quarters (the longer side
// first, each half 55 % of its parent) when the new box fits one of them,
// and its boxes move down where they fit. Nodes live in one vector and refer
// to their first child by index.
class TriangleQuadTree {
  public:
    explicit TriangleQuadTree(const TinBox &bounds) { nodes_.push_back(Node{bounds, {}, -1}); }

    void insert(int32_t triangle, const TinBox &box) {
        // Iterative form of the recursive insertion: (node, triangle) pairs
        // to place, processed in the order recursion would process them.
        struct Job {
            int32_t node, triangle;
            TinBox box;
        };
        std::vector<Job> stack{{0, triangle, box}};
        while (!stack.empty()) {
            Job job = stack.back();
            stack.pop_back();
            place(job.node, job.triangle, job.box, stack);
        }
    }

    // Rank of every triangle in the depth-first order of the tree.
    std::vector<int32_t> order() const {
        std::vector<int32_t> out;
        std::vector<int32_t> todo{0};
        while (!todo.empty()) {
            const Node &n = nodes_[static_cast<size_t>(todo.back())];
            todo.pop_back();
            for (const auto &f : n.items) out.push_back(f.first);
            if (n.child >= 0)
                for (int q = 3; q >= 0; --q) todo.push_back(n.child + q);
        }
        return out;
    }

  private:
    static constexpr size_t kBucket = 8;
    static constexpr double kSplit = 0.55;

    struct Node {
        TinBox box;
        std::vector<std::pair<int32_t, TinBox>> items;
        int32_t child;  // index of the first of four children, or -1
    };

    template <class Stack>
    void place(int32_t at, int32_t triangle, const TinBox &box, Stack &stack) {
        using Job = typename Stack::value_type;
        if (nodes_[static_cast<size_t>(at)].child < 0) {
            Node &n = nodes_[static_cast<size_t>(at)];
            if (n.items.size() >= kBucket) {
                TinBox h1, h2, q[4];
                split(n.box, h1, h2);
                split(h1, q[0], q[1]);
                split(h2, q[2], q[3]);
                if (n.box != box && (box.inside(q[0]) || box.inside(q[1]) || box.inside(q[2]) ||
                                     box.inside(q[3]))) {
                    const int32_t child = static_cast<int32_t>(nodes_.size());
                    std::vector<std::pair<int32_t, TinBox>> old = std::move(nodes_[static_cast<size_t>(at)].items);
                    nodes_[static_cast<size_t>(at)].items.clear();
                    nodes_[static_cast<size_t>(at)].child = child;
                    for (int k = 0; k < 4; ++k) nodes_.push_back(Node{q[k], {}, -1});
                    // The old boxes first, in their order, then the new one;
                    // pushed in reverse so that they come off in order.
                    stack.push_back(Job{at, triangle, box});
                    for (size_t k = old.size(); k-- > 0;)
                        stack.push_back(Job{at, old[k].first, old[k].second});
                    return;
                }
            }
        } else {
            const int32_t child = nodes_[static_cast<size_t>(at)].child;
            for (int k = 0; k < 4; ++k)
                if (box.inside(nodes_[static_cast<size_t>(child + k)].box)) {
                    stack.push_back(Job{child + k, triangle, box});
                    return;
                }
        }
        nodes_[static_cast<size_t>(at)].items.emplace_back(triangle, box);
    }

    static void split(const TinBox &in, TinBox &a, TinBox &b) {
        a = b = in;
        if (in.maxx - in.minx > in.maxy - in.miny) {
            const double range = in.maxx - in.minx;
            a.maxx = in.minx + range * kSplit;
            b.minx = in.maxx - range * kSplit;
        } else {
            const double range = in.maxy - in.miny;
            a.maxy = in.miny + range * kSplit;
            b.miny = in.maxy - range * kSplit;
        }
    }

    std::vector<Node> nodes_;
};

}  // namespace

std::vector<int32_t> tin_candidate_order(const TinBox &bounds,
                                         const std::vector<TinBoxedTriangle> &items) {
    TriangleQuadTree tree(bounds);
    for (const TinBoxedTriangle &item : items) tree.insert(item.triangle, item.box);
    return tree.order();
}

}  // namespace kform
