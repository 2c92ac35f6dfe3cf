// Classification of the components of one height: pair scores, classes by chains of matches
// (lossless) or by quality-driven clustering (lossy), and per class a minimum spanning tree
// rooted at its most connected member that gives the coding order.
#include "jb2_encoder.h"

#include <cstdlib>
#include <cstring>

// Factors indexed by match quality 0 to 10. They scale the accepted pixel difference, so a higher
// index is stricter: for 100 pixels, index 0 allows about 180 and index 10 about 17.
const double qualities[11] = {1.8, 1.6, 1.4, 1.2, 1.0, 0.8, 0.65, 0.5, 0.35, 0.25, 0.17};

// ---- Classes ---------------------------------------------------------------------------------

JB2_Error JB2_Component_Class_New(JB2_Component_Class** ppClass, JB2_Memory* pMemory, JB2_ULong ulCount,
                                  JB2_ULong ulMaxIndex, JB2_ULong ulBase, JB2_Message* pMessage)
{
    if (!ppClass)
        return cJB2_Error_Internal;
    *ppClass = nullptr;
    // Members have distinct indices from 0 to ulMaxIndex, so there can be at most ulMaxIndex + 1
    // of them.
    if (ulCount < 2 || ulCount > ulMaxIndex + 1)
        return cJB2_Error_Internal;
    auto* c = static_cast<JB2_Component_Class*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Component_Class)));
    bool ok = c != nullptr;
    if (ok) {
        c->ulNumberOfComponents = ulCount;
        c->ulMaxIndex = ulMaxIndex;
        c->ulBase = ulBase;
        // One slot for each unordered pair, for example 4 members give 4 * 3 / 2 = 6 edges.
        // Add_Edge refuses to go beyond this.
        c->ulEdgeCapacity = ulCount * (ulCount - 1) / 2;
        c->pulNodeOfComponent = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulMaxIndex + 1, sizeof(JB2_ULong)));
        c->pulComponentOfNode = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulCount, sizeof(JB2_ULong)));
        c->pEdges = static_cast<JB2_Class_Edge*>(_JB2_Memory_Alloc_Array(pMemory, c->ulEdgeCapacity, sizeof(JB2_Class_Edge)));
        c->pTree = static_cast<JB2_Tree_Entry*>(_JB2_Memory_Alloc_Array(pMemory, ulCount, sizeof(JB2_Tree_Entry)));
        c->pulLabels = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulCount, sizeof(JB2_ULong)));
        c->pulDegrees = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulCount, sizeof(JB2_ULong)));
        ok = c->pulNodeOfComponent && c->pulComponentOfNode && c->pEdges && c->pTree && c->pulLabels && c->pulDegrees;
        // All ones means that the component has no node yet. Indices between the members that
        // belong to other classes keep this value.
        if (ok)
            for (JB2_ULong i = 0; i <= ulMaxIndex; ++i)
                c->pulNodeOfComponent[i] = 0xFFFFFFFFull;
    }
    if (!ok) {
        // Delete skips null pointers, so it can also release a class whose arrays were allocated
        // only in part.
        if (c)
            JB2_Component_Class_Delete(&c, pMemory);
        JB2_ERR(pMessage, "Failure allocating component class object!");
        return cJB2_Error_Out_Of_Memory;
    }
    *ppClass = c;
    return cJB2_Error_OK;
}

// A class with one member has no node, edge or tree arrays. Its component index is kept in
// ulMaxIndex and its degree in ulSingleDegree, which is why the other functions branch on a count
// of 1 before they touch an array.
JB2_Error JB2_Component_Class_New_Single(JB2_Component_Class** ppClass, JB2_Memory* pMemory, JB2_ULong ulIndex,
                                         JB2_ULong ulBase, JB2_Message* pMessage)
{
    if (!ppClass)
        return cJB2_Error_Internal;
    *ppClass = static_cast<JB2_Component_Class*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Component_Class)));
    if (!*ppClass) {
        JB2_ERR(pMessage, "Failure allocating component class object!");
        return cJB2_Error_Out_Of_Memory;
    }
    (*ppClass)->ulNumberOfComponents = 1;
    (*ppClass)->ulMaxIndex = ulIndex;
    (*ppClass)->ulBase = ulBase;
    return cJB2_Error_OK;
}

// Releases the arrays and then the class itself. The matched component in pMatch is only
// referenced and stays with its owner.
JB2_Error JB2_Component_Class_Delete(JB2_Component_Class** ppClass, JB2_Memory* pMemory)
{
    if (!ppClass || !*ppClass)
        return cJB2_Error_Internal;
    JB2_Component_Class* c = *ppClass;
    void** blocks[] = {reinterpret_cast<void**>(&c->pulNodeOfComponent), reinterpret_cast<void**>(&c->pulComponentOfNode),
                       reinterpret_cast<void**>(&c->pEdges),            reinterpret_cast<void**>(&c->pTree),
                       reinterpret_cast<void**>(&c->pulLabels),         reinterpret_cast<void**>(&c->pulDegrees)};
    for (void** b : blocks)
        if (*b)
            JB2_Memory_Free(pMemory, b);
    return JB2_Memory_Free(pMemory, ppClass);
}

// Adds the scored pair ulI < ulJ, given as group indices, and stores it as an edge between node
// numbers. All edges must be added before the spanning tree is calculated, since the tree step
// needs every member to have a node by then.
JB2_Error JB2_Component_Class_Add_Edge(JB2_Component_Class* c, JB2_ULong ulI, JB2_ULong ulJ, JB2_ULong ulScore)
{
    if (!c || c->ulNumberOfComponents < 2 || ulI >= ulJ || ulJ > c->ulMaxIndex || ulScore == JB2_SCORE_NO_MATCH ||
        c->ulNumberOfEdges >= c->ulEdgeCapacity)
        return cJB2_Error_Internal;
    // Nodes are numbered in order of first appearance. Adding the pairs (3,7) and (3,9) makes
    // component 3 node 0, 7 node 1 and 9 node 2.
    for (JB2_ULong k : {ulI, ulJ})
        if (c->pulNodeOfComponent[k] == 0xFFFFFFFFull) {
            // More distinct components than announced at creation would run past
            // pulComponentOfNode.
            if (c->ulNumberOfNodes >= c->ulNumberOfComponents)
                return cJB2_Error_Internal;
            c->pulComponentOfNode[c->ulNumberOfNodes] = k;
            c->pulNodeOfComponent[k] = c->ulNumberOfNodes++;
        }
    JB2_Class_Edge& e = c->pEdges[c->ulNumberOfEdges++];
    e.ulFirst = static_cast<uint32_t>(c->pulNodeOfComponent[ulI]);
    e.ulSecond = static_cast<uint32_t>(c->pulNodeOfComponent[ulJ]);
    e.ulScore = static_cast<uint32_t>(ulScore);
    return cJB2_Error_OK;
}

// Orders edges by score, then by node numbers. Since qsort does not keep the order of equal
// elements, the extra keys are needed to make the chosen tree, and with it the coding order, the
// same on each run.
static int _JB2_Class_Edge_Compare(const void* p, const void* q)
{
    auto const* a = static_cast<const JB2_Class_Edge*>(p);
    auto const* b = static_cast<const JB2_Class_Edge*>(q);
    if (a->ulScore != b->ulScore)
        return a->ulScore < b->ulScore ? -1 : 1;
    if (a->ulFirst != b->ulFirst)
        return a->ulFirst < b->ulFirst ? -1 : 1;
    return a->ulSecond < b->ulSecond ? -1 : a->ulSecond > b->ulSecond;
}

// Kruskal's method: edges are taken in order of rising score whenever they join two separate
// parts, then the tree is walked from the node of highest degree. With edges 0-1 (score 2), 1-2
// (3) and 0-2 (5), the first two are kept, node 1 has degree 2 and becomes the root, and the
// coding order is 1, 0, 2.
JB2_Error JB2_Component_Class_Calculate_Minimum_Spanning_Tree(JB2_Component_Class* c, JB2_Memory* pMemory)
{
    if (!c)
        return cJB2_Error_Internal;
    JB2_ULong const m = c->ulNumberOfComponents;
    if (m == 1)
        return cJB2_Error_OK;
    // A member without a node took part in no edge and could not be reached. A second run is
    // refused because the first one overwrites the front of the edge array with the tree edges.
    if (c->ulNumberOfNodes != m || c->ulNumberOfTreeEdges)
        return cJB2_Error_Internal;
    std::qsort(c->pEdges, c->ulNumberOfEdges, sizeof(JB2_Class_Edge), _JB2_Class_Edge_Compare);
    for (JB2_ULong i = 0; i < m; ++i) {
        c->pulLabels[i] = i;
        c->pulDegrees[i] = 0;
    }
    c->ulMaxDegree = 0;
    c->ulRoot = 0;
    JB2_ULong taken = 0;
    // A tree over m nodes has m - 1 edges, so the scan stops as soon as that many are taken.
    for (JB2_ULong k = 0; k < c->ulNumberOfEdges && taken + 1 < m; ++k) {
        // Copied by value because the accepted edges are compacted into the front of the same
        // array further down. As taken never exceeds k, no edge is overwritten before it has been
        // read.
        JB2_Class_Edge const e = c->pEdges[k];
        JB2_ULong const la = c->pulLabels[e.ulFirst], lb = c->pulLabels[e.ulSecond];
        // Equal labels mean that both ends are already connected, so this edge would close a
        // cycle.
        if (la == lb)
            continue;
        // Joins the two parts by giving every node of the second the label of the first. This
        // costs one pass over the nodes per accepted edge.
        for (JB2_ULong i = 0; i < m; ++i)
            if (c->pulLabels[i] == lb)
                c->pulLabels[i] = la;
        // The root is tracked while degrees grow. The comparison is strict, so among nodes of
        // equal degree the one that reached it first stays root.
        for (JB2_ULong node : {static_cast<JB2_ULong>(e.ulFirst), static_cast<JB2_ULong>(e.ulSecond)})
            if (++c->pulDegrees[node] > c->ulMaxDegree) {
                c->ulMaxDegree = c->pulDegrees[node];
                c->ulRoot = node;
            }
        c->pEdges[taken++] = e;
    }
    // The edges ran out before all nodes were joined, so the members do not form one connected
    // set.
    if (taken + 1 < m)
        return cJB2_Error_Internal;
    c->ulNumberOfTreeEdges = taken;
    // Pre-order walk from the root; the labels now mark visited nodes, the degrees buffer of
    // the tree entries holds each level's scan position.
    JB2_ULong* visited = c->pulLabels;
    for (JB2_ULong i = 0; i < m; ++i)
        visited[i] = 0;
    JB2_ULong n = 0;
    // The root is its own parent and carries the no-match score, which tells a consumer that it
    // has no reference inside the class.
    c->pTree[n++] = JB2_Tree_Entry{c->ulRoot, c->ulRoot, JB2_SCORE_NO_MATCH};
    visited[c->ulRoot] = 1;
    // the walk's stack: node and next tree edge to scan
    struct Frame {
        JB2_ULong node, next;
    };
    // Each node is pushed once, when it is first visited, so m frames are enough. An explicit
    // stack keeps a long chain of matches from becoming deep recursion.
    auto* stack = static_cast<Frame*>(_JB2_Memory_Alloc_Array(pMemory, m, sizeof(Frame)));
    if (!stack)
        return cJB2_Error_Out_Of_Memory;
    JB2_ULong depth = 0;
    stack[depth++] = Frame{c->ulRoot, 0};
    while (depth > 0) {
        Frame& f = stack[depth - 1];
        bool descended = false;
        // The scan goes on from the saved position when the walk comes back to this node. Tree
        // edges are still sorted by score, so the children of a node are visited from best match
        // to worst.
        while (f.next < c->ulNumberOfTreeEdges) {
            JB2_Class_Edge const& e = c->pEdges[f.next++];
            JB2_ULong other;
            if (e.ulFirst == f.node)
                other = e.ulSecond;
            else if (e.ulSecond == f.node)
                other = e.ulFirst;
            else
                continue;
            if (visited[other])
                continue;
            visited[other] = 1;
            // An entry is written after that of its parent, so the reference of a component comes
            // before it in the coding order.
            c->pTree[n++] = JB2_Tree_Entry{other, f.node, e.ulScore};
            if (depth < m)
                stack[depth++] = Frame{other, 0};
            descended = true;
            break;
        }
        if (!descended)
            --depth;
    }
    JB2_Memory_Free(pMemory, &stack);
    // Fewer than m entries would mean that the walk missed a node.
    return n == m ? cJB2_Error_OK : cJB2_Error_Internal;
}

JB2_ULong JB2_Component_Class_Get_Number_Components(const JB2_Component_Class* c) { return c ? c->ulNumberOfComponents : 0; }

// Returns the index with the class base added, so that it fits the caller's component array: group
// index 7 with base 100 gives 107.
JB2_Error JB2_Component_Class_Get_Root(const JB2_Component_Class* c, JB2_ULong* pulIndex, JB2_ULong* pulDegree)
{
    if (!c || !pulIndex || !pulDegree)
        return cJB2_Error_Internal;
    if (c->ulNumberOfComponents == 1) {
        *pulIndex = c->ulMaxIndex + c->ulBase;
        *pulDegree = c->ulSingleDegree;
        return cJB2_Error_OK;
    }
    *pulIndex = c->pulComponentOfNode[c->ulRoot] + c->ulBase;
    *pulDegree = c->pulDegrees[c->ulRoot];
    return cJB2_Error_OK;
}

// ulK is a position in the coding order, not a node number. Position 0 is the root, which reports
// itself as parent, and parents have smaller positions than their children.
JB2_Error JB2_Component_Class_Get_Spanning_Tree_Node(const JB2_Component_Class* c, JB2_ULong ulK, JB2_ULong* pulIndex,
                                                     JB2_ULong* pulParent, JB2_ULong* pulDegree, JB2_ULong* pulScore)
{
    if (!c || !pulIndex || !pulParent || !pulDegree || !pulScore || ulK >= c->ulNumberOfComponents)
        return cJB2_Error_Internal;
    if (c->ulNumberOfComponents == 1) {
        *pulIndex = *pulParent = c->ulMaxIndex + c->ulBase;
        *pulDegree = c->ulSingleDegree;
        *pulScore = JB2_SCORE_NO_MATCH;
        return cJB2_Error_OK;
    }
    JB2_Tree_Entry const& t = c->pTree[ulK];
    *pulIndex = c->pulComponentOfNode[t.ulNode] + c->ulBase;
    *pulParent = c->pulComponentOfNode[t.ulParent] + c->ulBase;
    *pulDegree = c->pulDegrees[t.ulNode];
    *pulScore = t.ulScore;
    return cJB2_Error_OK;
}

// Records a component outside this class as reference for it, along with the height difference to
// that component. The pointer is borrowed.
JB2_Error JB2_Component_Class_Set_Match(JB2_Component_Class* c, JB2_Component* pMatch, signed char cShift)
{
    if (!c)
        return cJB2_Error_Internal;
    c->pMatch = pMatch;
    c->cMatchShift = cShift;
    return cJB2_Error_OK;
}

JB2_Error JB2_Component_Class_Get_Match(const JB2_Component_Class* c, JB2_Component** ppMatch, signed char* pcShift)
{
    if (!c || !ppMatch || !pcShift)
        return cJB2_Error_Internal;
    *ppMatch = c->pMatch;
    *pcShift = c->cMatchShift;
    return cJB2_Error_OK;
}

// Counts one more use of a node as a reference. ulNode is a node number inside the class and is
// ignored when the class has a single member.
JB2_Error JB2_Component_Class_Increment_Node_Degree(JB2_Component_Class* c, JB2_ULong ulNode)
{
    if (!c)
        return cJB2_Error_Internal;
    if (c->ulNumberOfComponents == 1) {
        ++c->ulSingleDegree;
        return cJB2_Error_OK;
    }
    if (ulNode >= c->ulNumberOfComponents)
        return cJB2_Error_Internal;
    ++c->pulDegrees[ulNode];
    return cJB2_Error_OK;
}

// ---- Groups ------------------------------------------------------------------------------------

JB2_Error JB2_Component_Group_New(JB2_Component_Group** ppGroup, JB2_Memory* pMemory, JB2_ULong ulHeight, JB2_ULong ulN,
                                  JB2_Message* pMessage)
{
    if (!ppGroup)
        return cJB2_Error_Internal;
    *ppGroup = nullptr;
    // The limit keeps the square score matrix at no more than 65536 * 65536 entries.
    if (!ulHeight || !ulN || ulN > 65536)
        return cJB2_Error_Internal;
    auto* g = static_cast<JB2_Component_Group*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Component_Group)));
    bool ok = g != nullptr;
    if (ok) {
        g->ulCapacity = ulN;
        g->ulHeight = ulHeight;
        // Factor 0.8 applies until a match quality is set.
        g->dQualityFactor = qualities[5];
        g->ppComponents = static_cast<JB2_Component**>(_JB2_Memory_Alloc_Array(pMemory, ulN, sizeof(JB2_Component*)));
        // A full square, although a pair needs one score only: the upper half keeps the pair
        // scores and the lower half is working space for the clustering.
        g->pulScores = static_cast<uint32_t*>(JB2_Memory_Alloc(pMemory, ulN * ulN * sizeof(uint32_t)));
        g->pulClassIndex = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulN, sizeof(JB2_ULong)));
        g->pulClusterIndex = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, ulN, sizeof(JB2_ULong)));
        // Clusters are numbered from 1, so the array has one entry more than there can be
        // clusters.
        g->pClusters = static_cast<JB2_Cluster*>(_JB2_Memory_Alloc_Array(pMemory, ulN + 1, sizeof(JB2_Cluster)));
        g->ulEdgeCapacity = ulN * (ulN - 1) / 2;
        ok = g->ppComponents && g->pulScores && g->pulClassIndex && g->pulClusterIndex && g->pClusters;
        // Scoring skips many pairs, by width or by size, and those must read as no match.
        if (ok)
            for (JB2_ULong i = 0; i < ulN * ulN; ++i)
                g->pulScores[i] = static_cast<uint32_t>(JB2_SCORE_NO_MATCH);
    }
    if (!ok) {
        if (g)
            JB2_Component_Group_Delete(&g, pMemory);
        JB2_ERR(pMessage, "Failure allocating component group object!");
        return cJB2_Error_Out_Of_Memory;
    }
    *ppGroup = g;
    return cJB2_Error_OK;
}

// Releases the group with its classes. The components were only lent to it, so just the array of
// pointers to them is freed.
JB2_Error JB2_Component_Group_Delete(JB2_Component_Group** ppGroup, JB2_Memory* pMemory)
{
    if (!ppGroup || !*ppGroup)
        return cJB2_Error_Internal;
    JB2_Component_Group* g = *ppGroup;
    if (g->ppClasses) {
        // A slot can be null when creating the classes stopped halfway.
        for (JB2_ULong i = 0; i < g->ulNumberOfClasses; ++i)
            if (g->ppClasses[i])
                JB2_Component_Class_Delete(&g->ppClasses[i], pMemory);
        JB2_Memory_Free(pMemory, &g->ppClasses);
    }
    void** blocks[] = {reinterpret_cast<void**>(&g->ppComponents), reinterpret_cast<void**>(&g->pulScores),
                       reinterpret_cast<void**>(&g->pulClassIndex), reinterpret_cast<void**>(&g->pulClusterIndex),
                       reinterpret_cast<void**>(&g->pEdges),        reinterpret_cast<void**>(&g->pClusters)};
    for (void** b : blocks)
        if (*b)
            JB2_Memory_Free(pMemory, b);
    return JB2_Memory_Free(pMemory, ppGroup);
}

// Has to be called before the classes are created, because the mode decides both how pairs are
// scored and how they are grouped.
JB2_Error JB2_Component_Group_Set_Lossless(JB2_Component_Group* g, JB2_ULong ulLossless)
{
    if (!g || ulLossless > 1)
        return cJB2_Error_Internal;
    g->ulLossless = ulLossless;
    return cJB2_Error_OK;
}

JB2_Error JB2_Component_Group_Set_Match_Quality(JB2_Component_Group* g, JB2_ULong ulQuality)
{
    if (!g || ulQuality > 10)
        return cJB2_Error_Internal;
    g->dQualityFactor = qualities[ulQuality];
    return cJB2_Error_OK;
}

// Components must be added in order of non-decreasing width. The scoring loops stop at the first
// component that is too wide and would miss matches in any other order.
JB2_Error JB2_Component_Group_Add(JB2_Component_Group* g, JB2_Component* c)
{
    if (!g || !c || g->ulCount >= g->ulCapacity || c->ulHeight != g->ulHeight)
        return cJB2_Error_Internal;
    g->ppComponents[g->ulCount++] = c;
    return cJB2_Error_OK;
}

JB2_ULong JB2_Component_Group_Get_Number_Of_Classes(const JB2_Component_Group* g) { return g ? g->ulNumberOfClasses : 0; }

JB2_Error JB2_Component_Group_Get_Class(const JB2_Component_Group* g, JB2_ULong ulIndex, JB2_Component_Class** pp)
{
    if (!g || !pp || ulIndex >= g->ulNumberOfClasses)
        return cJB2_Error_Internal;
    *pp = g->ppClasses[ulIndex];
    return cJB2_Error_OK;
}

JB2_ULong _JB2_Component_Group_Get_Height(const JB2_Component_Group* g) { return g ? g->ulHeight : 0; }

namespace {

// View of the score array as an n by n matrix in which each accessor takes its two indices in
// either order. Folding clusters writes through L only, so U still gives the original pair scores
// after clustering.
struct Matrix {
    uint32_t* s;
    JB2_ULong n;
    // the pair's score (upper triangle) and the representatives' score (lower triangle)
    uint32_t& U(JB2_ULong a, JB2_ULong b) const { return a < b ? s[a * n + b] : s[b * n + a]; }
    uint32_t& L(JB2_ULong a, JB2_ULong b) const { return a > b ? s[a * n + b] : s[b * n + a]; }
};

// Scores are stored in 32 bits, so the special values are narrowed in the same way before they are
// compared with stored ones.
constexpr uint32_t kNoMatch = static_cast<uint32_t>(JB2_SCORE_NO_MATCH);
constexpr uint32_t kPixelCount = static_cast<uint32_t>(JB2_SCORE_PIXEL_COUNT_MISMATCH);

} // namespace

// Fills the upper triangle with the pair scores. Pairs that are not compared keep the no-match
// value set when the group was created.
static JB2_Error _JB2_Component_Group_Score(JB2_Component_Group* g, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    JB2_ULong const n = g->ulCount;
    Matrix const mx{g->pulScores, n};
    if (n < 2)
        return cJB2_Error_OK;
    // For a height of 1 the score follows from the widths alone. Widths 5, 5, 6, 8 give 0 for the
    // first two, 2 for each 5 with the 6, and no match for the 8.
    if (g->ulHeight == 1) {
        for (JB2_ULong k = 0; k < n; ++k)
            for (JB2_ULong l = k + 1; l < n; ++l) {
                JB2_ULong const d = g->ppComponents[l]->ulWidth - g->ppComponents[k]->ulWidth;
                if (d > 1)
                    break;
                mx.U(k, l) = static_cast<uint32_t>(2 * d);
            }
        return cJB2_Error_OK;
    }
    JB2_Component_Match* m = nullptr;
    JB2_Error r = cJB2_Error_OK;
    for (JB2_ULong k = 0; k < n && !r; ++k) {
        JB2_Component* a = g->ppComponents[k];
        // A component above these limits is not compared with the ones after it, which bounds the
        // matching time. In a group taller than 500 this holds for all of them, so each ends up in
        // a class of its own.
        if (a->ulNumberPixels > 15000 || a->ulWidth > 500 || a->ulHeight > 500)
            continue;
        // One match object serves the whole loop. It is created for the first component that is
        // scored and set up anew for each later one.
        r = m ? JB2_Component_Match_Initialize(m, pMemory, a, pMessage) : JB2_Component_Match_New(&m, pMemory, a, pMessage);
        for (JB2_ULong l = k + 1; l < n && !r; ++l) {
            JB2_Component* b = g->ppComponents[l];
            // Widths do not decrease, so no later component can be within one pixel of this one
            // either.
            if (b->ulWidth > a->ulWidth + 1)
                break;
            JB2_ULong score;
            r = JB2_Component_Match_Calculate_Score(m, pMemory, b, 0, &score, !g->ulLossless);
            if (!r)
                mx.U(k, l) = static_cast<uint32_t>(score);
        }
    }
    if (m)
        JB2_Component_Match_Delete(&m, pMemory);
    if (r)
        JB2_ERR(pMessage, "Failure creating component group classes (scores)!");
    return r;
}

// Numbers the connected sets of the graph whose edges are the pairs that pass; each
// unvisited component in index order starts the next number (from 1).
template <typename Pass>
static JB2_Error _JB2_Component_Group_Number_Sets(JB2_Component_Group* g, JB2_Memory* pMemory, JB2_ULong* pulIndex,
                                                  JB2_ULong* pulSets, Pass pass)
{
    // A depth-first search. Membership is transitive: if the pairs (0,2) and (2,3) pass among four
    // components, then 0, 2 and 3 get number 1 even if 0 and 3 do not match, and component 1 gets
    // number 2.
    JB2_ULong const n = g->ulCount;
    for (JB2_ULong i = 0; i < n; ++i)
        pulIndex[i] = 0;
    auto* stack = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, n ? n : 1, sizeof(JB2_ULong)));
    if (!stack)
        return cJB2_Error_Out_Of_Memory;
    JB2_ULong sets = 0;
    for (JB2_ULong i = 0; i < n; ++i) {
        if (pulIndex[i])
            continue;
        pulIndex[i] = ++sets;
        JB2_ULong depth = 0;
        stack[depth++] = i;
        while (depth > 0) {
            JB2_ULong const v = stack[--depth];
            // The test always gets the smaller index first. A component is numbered when it is
            // pushed, not when it is popped, so it is pushed once at most and n stack entries are
            // enough.
            for (JB2_ULong j = 0; j < n; ++j)
                if (!pulIndex[j] && j != v && pass(v < j ? v : j, v < j ? j : v)) {
                    pulIndex[j] = sets;
                    stack[depth++] = j;
                }
        }
    }
    JB2_Memory_Free(pMemory, &stack);
    *pulSets = sets;
    return cJB2_Error_OK;
}

// Largest distance at which a cluster may still be merged. The multiplier grows from 1.6 to 3.2 at
// 50 members and then stays there, so larger clusters tolerate more: 25 members, factor 1.0 and a
// mean of 100 pixels give 2.4 * 100 = 240.
static inline JB2_ULong _JB2_Cluster_Threshold(JB2_ULong m, double dFactor, double dMean)
{
    double const gm = m <= 50 ? 1.6 + 1.6 * static_cast<double>(m) / 50.0 : 3.2;
    return static_cast<JB2_ULong>(gm * dFactor * dMean);
}

// The representative a takes the worst known distance of itself and b to every component.
static void _JB2_Cluster_Fold(const Matrix& mx, JB2_ULong a, JB2_ULong b)
{
    // The result goes to the row of the smaller index, whichever argument that is, so the caller
    // must keep the smaller index as the representative.
    JB2_ULong const m = a < b ? a : b;
    for (JB2_ULong i = 0; i < mx.n; ++i) {
        if (i == a || i == b)
            continue;
        uint32_t const sa = mx.L(a, i), sb = mx.L(b, i);
        uint32_t v;
        // No match counts as unknown here, not as infinitely far, so a known distance replaces it.
        // Distances 12 and 30 fold to 30, and no match with 30 also folds to 30.
        if (sa == kNoMatch && sb == kNoMatch)
            v = kNoMatch;
        else if (sa == kNoMatch)
            v = sb;
        else if (sb == kNoMatch)
            v = sa;
        else
            v = sa > sb ? sa : sb;
        mx.L(m, i) = v;
    }
    // Both now belong to one cluster, so a missing distance between them must not read as no
    // match.
    if (mx.L(a, b) == kNoMatch)
        mx.L(a, b) = 0;
}

// A candidate edge between two clusters, with component indices in place of node numbers.
struct _JB2_Edge_Sort {
    JB2_Class_Edge e;
    JB2_ULong ra, rb; // raster indices of the two components, for ties
};

// The raster indices settle equal scores. Merging is greedy, so its result depends on this order,
// which must not be left to qsort.
static int _JB2_Edge_Sort_Compare(const void* p, const void* q)
{
    auto const* a = static_cast<const _JB2_Edge_Sort*>(p);
    auto const* b = static_cast<const _JB2_Edge_Sort*>(q);
    if (a->e.ulScore != b->e.ulScore)
        return a->e.ulScore < b->e.ulScore ? -1 : 1;
    if (a->ra != b->ra)
        return a->ra < b->ra ? -1 : 1;
    return a->rb < b->rb ? -1 : a->rb > b->rb;
}

// Groups the components in two stages: very close pairs first form seed clusters, then the
// remaining edges are tried from best to worst and may merge the clusters at their ends. The final
// numbers go to pulClassIndex.
static JB2_Error _JB2_Component_Group_Cluster(JB2_Component_Group* g, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    JB2_ULong const n = g->ulCount;
    Matrix const mx{g->pulScores, n};
    JB2_Component** comp = g->ppComponents;
    auto fail = [&](JB2_Error r) {
        JB2_ERR(pMessage, "Failure creating component group clusters!");
        return r;
    };
    JB2_ULong clusters = 0;
    // Seeds join pairs that differ by at most a sixteenth of the smaller pixel count: 100 pixels
    // allow a score of 6, while fewer than 16 pixels allow only a score of 0.
    JB2_Error r = _JB2_Component_Group_Number_Sets(g, pMemory, g->pulClusterIndex, &clusters, [&](JB2_ULong a, JB2_ULong b) {
        uint32_t const s = mx.U(a, b);
        JB2_ULong const c = comp[a]->ulNumberPixels < comp[b]->ulNumberPixels ? comp[a]->ulNumberPixels
                                                                              : comp[b]->ulNumberPixels;
        return s != kNoMatch && s != kPixelCount && s <= c / 16;
    });
    if (r)
        return fail(r);
    if (clusters > n)
        return fail(cJB2_Error_Internal);
    JB2_Cluster* cl = g->pClusters;
    // The index n stands for no component, here as well as at the end of the member lists.
    for (JB2_ULong k = 0; k <= n; ++k)
        cl[k] = JB2_Cluster{0, 0.0, 0, 0, 0, n};
    // members of each cluster as linked lists, in index order
    auto* next = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, n, sizeof(JB2_ULong)));
    auto* head = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, n + 1, sizeof(JB2_ULong)));
    auto* tail = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, n + 1, sizeof(JB2_ULong)));
    // One flag per pair, set at row of the smaller index and column of the larger, once the
    // clusters holding the two have been judged against each other.
    auto* used = static_cast<uint8_t*>(_JB2_Memory_Alloc_Array(pMemory, n, n));
    _JB2_Edge_Sort* edges = nullptr;
    // Frees through a copy of each pointer, so the captured ones are not cleared and each path may
    // run this only once. The edge array is captured by reference and is included as soon as it
    // exists.
    auto cleanup = [&]() {
        for (void* p : {static_cast<void*>(next), static_cast<void*>(head), static_cast<void*>(tail),
                        static_cast<void*>(used), static_cast<void*>(edges)})
            if (p)
                JB2_Memory_Free(pMemory, &p);
    };
    if (!next || !head || !tail || !used) {
        cleanup();
        return fail(cJB2_Error_Out_Of_Memory);
    }
    // Components come in rising index order, so the first member met is the smallest one and stays
    // the representative through every fold in this loop.
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_ULong const k = g->pulClusterIndex[i];
        if (k == 0 || k > clusters) {
            cleanup();
            return fail(cJB2_Error_Internal);
        }
        JB2_Cluster& c = cl[k];
        JB2_ULong const w = comp[i]->ulWidth;
        next[i] = n;
        if (c.ulNumberOfMembers == 0) {
            c.ulRepresentative = i;
            c.ulMinWidth = c.ulMaxWidth = w;
            head[k] = i;
        } else {
            _JB2_Cluster_Fold(mx, c.ulRepresentative, i);
            next[tail[k]] = i;
            if (w < c.ulMinWidth)
                c.ulMinWidth = w;
            if (w > c.ulMaxWidth)
                c.ulMaxWidth = w;
        }
        tail[k] = i;
        // Running mean: one member of 100 pixels followed by one of 130 gives (100 * 1 + 130) / 2
        // = 115. The member count must be raised only afterwards.
        c.dMeanPixels = (c.dMeanPixels * static_cast<double>(c.ulNumberOfMembers) + static_cast<double>(comp[i]->ulNumberPixels)) /
                        static_cast<double>(c.ulNumberOfMembers + 1);
        ++c.ulNumberOfMembers;
    }
    for (JB2_ULong k = 1; k <= clusters; ++k)
        cl[k].ulThreshold = _JB2_Cluster_Threshold(cl[k].ulNumberOfMembers, g->dQualityFactor, cl[k].dMeanPixels);
    // cluster edges, by score, ties in raster order
    JB2_ULong count = 0;
    // Counts first so that the array can be allocated exactly. The condition must stay the same as
    // in the filling loop below, or that loop would write past the end.
    for (JB2_ULong a = 0; a < n; ++a)
        for (JB2_ULong b = a + 1; b < n; ++b)
            if (g->pulClusterIndex[a] != g->pulClusterIndex[b] && mx.U(a, b) < kPixelCount)
                ++count;
    if (count) {
        edges = static_cast<_JB2_Edge_Sort*>(_JB2_Memory_Alloc_Array(pMemory, count, sizeof(_JB2_Edge_Sort)));
        if (!edges) {
            cleanup();
            return fail(cJB2_Error_Out_Of_Memory);
        }
    }
    count = 0;
    for (JB2_ULong a = 0; a < n; ++a)
        for (JB2_ULong b = a + 1; b < n; ++b)
            if (g->pulClusterIndex[a] != g->pulClusterIndex[b] && mx.U(a, b) < kPixelCount)
                edges[count++] = _JB2_Edge_Sort{{static_cast<uint32_t>(a), static_cast<uint32_t>(b), mx.U(a, b)},
                                                comp[a]->ulRasterIndex, comp[b]->ulRasterIndex};
    if (count > 1)
        std::qsort(edges, count, sizeof(_JB2_Edge_Sort), _JB2_Edge_Sort_Compare);
    g->ulNumberOfEdges = count;
    // Flags all pairs across two clusters. It follows the member lists, so it has to run while
    // these are still separate.
    auto mark = [&](JB2_ULong ka, JB2_ULong kb) {
        for (JB2_ULong i = head[ka]; i < n; i = next[i])
            for (JB2_ULong j = head[kb]; j < n; j = next[j])
                used[(i < j ? i : j) * n + (i < j ? j : i)] = 1;
    };
    for (JB2_ULong p = 0; p < count; ++p) {
        JB2_ULong const ea = edges[p].e.ulFirst, eb = edges[p].e.ulSecond;
        // The clusters of this pair were already judged through a better edge. A refused merge is
        // therefore not tried again for the same members, but can be reached through members that
        // join later.
        if (used[ea * n + eb])
            continue;
        JB2_ULong const ka = g->pulClusterIndex[ea], kb = g->pulClusterIndex[eb];
        if (ka == kb)
            continue;
        JB2_Cluster& A = cl[ka];
        JB2_Cluster& B = cl[kb];
        // The larger threshold of the two applies, so a big cluster can take in a small one under
        // its own, wider limit.
        JB2_ULong const t = A.ulThreshold > B.ulThreshold ? A.ulThreshold : B.ulThreshold;
        // The folded entry holds the worst known distance between the two clusters, so a single
        // good edge is not enough to merge them.
        JB2_ULong const h = mx.L(A.ulRepresentative, B.ulRepresentative);
        // The widest member of one cluster may exceed the narrowest of the other by at most 2.
        // Widths 10 to 11 against 12 pass, as 10 < 12 - 2 is false; against 13 they fail, as 10 <
        // 13 - 2 is true.
        bool merge = edges[p].e.ulScore < t && !(A.ulMinWidth < B.ulMaxWidth - 2) && !(B.ulMinWidth < A.ulMaxWidth - 2) &&
                     h < t;
        if (merge) {
            // every pair across with a score up to h must keep the topology when overlaid
            for (JB2_ULong i = head[ka]; merge && i < n; i = next[i])
                for (JB2_ULong j = head[kb]; merge && j < n; j = next[j]) {
                    JB2_ULong const lo = i < j ? i : j, hi = i < j ? j : i;
                    uint32_t const s = mx.U(lo, hi);
                    if (used[lo * n + hi] || s >= kPixelCount || s > h)
                        continue;
                    // The topology comparison is made only if both components have more than 30
                    // pixels. One failing pair is enough to refuse the merge.
                    if (comp[lo]->ulNumberPixels > 30 && comp[hi]->ulNumberPixels > 30) {
                        JB2_ULong same = 0;
                        if ((r = _JB2_Component_Check_Topology(comp[lo], pMemory, comp[hi], &same)) != 0) {
                            cleanup();
                            return fail(r);
                        }
                        if (!same)
                            merge = false;
                    }
                }
        }
        // Done for refused merges too, and before the lists are joined, since afterwards the list
        // of ka would contain the members of kb as well.
        mark(ka, kb);
        if (!merge)
            continue;
        // The members of kb must be relabelled before its list is appended, and its own end marker
        // stops the loop.
        for (JB2_ULong i = head[kb]; i < n; i = next[i])
            g->pulClusterIndex[i] = ka;
        // The old tail is linked before it is replaced. From here on a list need not be in index
        // order, which is why pairs are sorted into smaller and larger index wherever two lists
        // are crossed.
        next[tail[ka]] = head[kb];
        tail[ka] = tail[kb];
        JB2_ULong const ma = A.ulNumberOfMembers, mb = B.ulNumberOfMembers;
        // Mean weighted by the old member counts: two members with mean 100 and one with 130 give
        // 330 / 3 = 110.
        A.dMeanPixels = (A.dMeanPixels * static_cast<double>(ma) + B.dMeanPixels * static_cast<double>(mb)) /
                        static_cast<double>(ma + mb);
        A.ulNumberOfMembers = ma + mb;
        if (B.ulMinWidth < A.ulMinWidth)
            A.ulMinWidth = B.ulMinWidth;
        if (B.ulMaxWidth > A.ulMaxWidth)
            A.ulMaxWidth = B.ulMaxWidth;
        // Size and mean have changed, so the limit for the next merges has to be derived again.
        A.ulThreshold = _JB2_Cluster_Threshold(A.ulNumberOfMembers, g->dQualityFactor, A.dMeanPixels);
        // A count of zero marks the cluster as absorbed. The renumbering at the end leaves it out.
        B.ulNumberOfMembers = 0;
        if (A.ulRepresentative != B.ulRepresentative) {
            // The fold writes to the row of the smaller index, so the representative has to move
            // there with it.
            _JB2_Cluster_Fold(mx, A.ulRepresentative, B.ulRepresentative);
            if (B.ulRepresentative < A.ulRepresentative)
                A.ulRepresentative = B.ulRepresentative;
        }
    }
    // clusters that kept members, renumbered in order
    auto* renum = head; // reused: old number to new number
    JB2_ULong k2 = 0;
    // Closes the gaps left by absorbed clusters: if cluster 2 of 3 is empty, the old numbers 1 and
    // 3 become 1 and 2. The list heads are no longer needed at this point.
    for (JB2_ULong k = 1; k <= clusters; ++k)
        renum[k] = cl[k].ulNumberOfMembers ? ++k2 : 0;
    for (JB2_ULong i = 0; i < n; ++i)
        g->pulClassIndex[i] = renum[g->pulClusterIndex[i]];
    g->ulNumberOfClusters = k2;
    g->ulNumberOfClasses = k2;
    cleanup();
    return cJB2_Error_OK;
}

// Runs the whole classification: score the pairs, number the classes, allocate them, add their
// edges and build their trees. After an error, classes already made stay in the group and are
// released when it is deleted.
JB2_Error JB2_Component_Group_Create_Classes(JB2_Component_Group* g, JB2_Memory* pMemory, JB2_ULong* pulClasses,
                                             JB2_ULong ulBase, JB2_Message* pMessage)
{
    // The group must be filled and not yet classified. The count is used as the row length of the
    // score matrix, which was allocated for the capacity.
    if (!g || !pulClasses || g->ulCount != g->ulCapacity || g->ppClasses)
        return cJB2_Error_Internal;
    *pulClasses = 0;
    JB2_ULong const n = g->ulCount;
    JB2_Error r = _JB2_Component_Group_Score(g, pMemory, pMessage);
    if (r)
        return r;
    Matrix const mx{g->pulScores, n};
    // Copies the pair scores to the lower triangle as the starting distances for clustering, with
    // a distance of 0 from each component to itself.
    for (JB2_ULong a = 0; a < n; ++a) {
        mx.s[a * n + a] = 0;
        for (JB2_ULong b = a + 1; b < n; ++b)
            mx.L(a, b) = mx.U(a, b);
    }
    JB2_ULong k = 0;
    // In lossless mode a match of any score links two components, so a class can hold members that
    // match only through others in between.
    if (g->ulLossless) {
        r = _JB2_Component_Group_Number_Sets(g, pMemory, g->pulClassIndex, &k,
                                             [&](JB2_ULong a, JB2_ULong b) { return mx.U(a, b) != kNoMatch; });
        if (r) {
            JB2_ERR(pMessage, "Failure creating component group classes (count)!");
            return r;
        }
        g->ulNumberOfClasses = k;
    } else {
        if ((r = _JB2_Component_Group_Cluster(g, pMemory, pMessage)) != 0)
            return r;
        k = g->ulNumberOfClasses;
    }
    // members per class: counts and largest index
    g->ppClasses = static_cast<JB2_Component_Class**>(_JB2_Memory_Alloc_Array(pMemory, k ? k : 1, sizeof(void*)));
    // Class numbers start at 1, so both arrays have an unused entry 0. The counting below relies
    // on them being zeroed.
    auto* members = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, k + 1, sizeof(JB2_ULong)));
    auto* last = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, k + 1, sizeof(JB2_ULong)));
    auto cleanup = [&]() {
        if (members)
            JB2_Memory_Free(pMemory, &members);
        if (last)
            JB2_Memory_Free(pMemory, &last);
    };
    if (!g->ppClasses || !members || !last) {
        cleanup();
        JB2_ERR(pMessage, "Failure creating component group classes (alloc)!");
        return cJB2_Error_Out_Of_Memory;
    }
    // Indices rise, so the last one stored for a class is its largest, as the constructors expect.
    // For a single member it is the member itself.
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_ULong const c = g->pulClassIndex[i];
        if (c == 0 || c > k) {
            cleanup();
            return cJB2_Error_Internal;
        }
        ++members[c];
        last[c] = i;
    }
    for (JB2_ULong c = 1; c <= k && !r; ++c)
        r = members[c] >= 2 ? JB2_Component_Class_New(&g->ppClasses[c - 1], pMemory, members[c], last[c], ulBase, pMessage)
                            : JB2_Component_Class_New_Single(&g->ppClasses[c - 1], pMemory, last[c], ulBase, pMessage);
    cleanup();
    if (r) {
        JB2_ERR(pMessage, "Failure creating component group classes (alloc)!");
        return r;
    }
    for (JB2_ULong a = 0; a < n && !r; ++a) {
        JB2_ULong const c = g->pulClassIndex[a];
        if (g->ppClasses[c - 1]->ulNumberOfComponents < 2)
            continue;
        // Adds each scored pair inside the class with its original score, not the folded distance,
        // so the spanning tree is built on real differences between components.
        for (JB2_ULong b = a + 1; b < n && !r; ++b)
            if (g->pulClassIndex[b] == c && mx.U(a, b) != kNoMatch)
                r = JB2_Component_Class_Add_Edge(g->ppClasses[c - 1], a, b, mx.U(a, b));
    }
    if (r) {
        JB2_ERR(pMessage, "Failure creating component group classes (add scores)!");
        return r;
    }
    for (JB2_ULong c = 0; c < k && !r; ++c)
        r = JB2_Component_Class_Calculate_Minimum_Spanning_Tree(g->ppClasses[c], pMemory);
    if (r) {
        JB2_ERR(pMessage, "Failure creating component group classes (trees)!");
        return r;
    }
    *pulClasses = k;
    return cJB2_Error_OK;
}

// Looks for a reference for each class of g among the classes of prev, which must not be taller.
// Only the roots are compared, so both groups need their classes and trees first, and pComponents
// must be indexed by the same base that was given to them.
JB2_Error JB2_Component_Group_Match_Previous(JB2_Component_Group* g, JB2_Component_Group* prev,
                                             JB2_Component_Array* pComponents, JB2_Memory* pMemory,
                                             JB2_Message* pMessage)
{
    if (!g || !prev || !pComponents)
        return cJB2_Error_Internal;
    if (g->ulHeight < prev->ulHeight)
        return cJB2_Error_Internal;
    JB2_ULong const d = g->ulHeight - prev->ulHeight;
    // Groups more than one row apart are not compared. This is a normal outcome, not an error.
    if (d > 1 || g->ulNumberOfClasses == 0)
        return cJB2_Error_OK;
    JB2_Component_Match* m = nullptr;
    JB2_Error r = cJB2_Error_OK;
    for (JB2_ULong ci = 0; ci < g->ulNumberOfClasses && !r; ++ci) {
        JB2_Component_Class* cls = g->ppClasses[ci];
        JB2_ULong ri, rdeg;
        JB2_Component* R;
        if ((r = JB2_Component_Class_Get_Root(cls, &ri, &rdeg)) != 0 ||
            (r = JB2_Component_Array_Get_Component(pComponents, ri, &R)) != 0)
            break;
        r = m ? JB2_Component_Match_Initialize(m, pMemory, R, pMessage) : JB2_Component_Match_New(&m, pMemory, R, pMessage);
        if (r)
            break;
        JB2_ULong best = JB2_SCORE_NO_MATCH;
        JB2_Component_Class* bestClass = nullptr;
        JB2_Component* bestP = nullptr;
        for (JB2_ULong pj = 0; pj < prev->ulNumberOfClasses && !r; ++pj) {
            JB2_Component_Class* pc = prev->ppClasses[pj];
            // Across a height difference of 1, a class that already has a reference itself is not
            // offered as one, which keeps chains of references between heights short.
            if (d == 1 && pc->pMatch)
                continue;
            JB2_ULong pi, pdeg;
            JB2_Component* P;
            if ((r = JB2_Component_Class_Get_Root(pc, &pi, &pdeg)) != 0 ||
                (r = JB2_Component_Array_Get_Component(pComponents, pi, &P)) != 0)
                break;
            // Only roots whose widths differ by at most 1 are scored.
            if (P->ulWidth + 1 < R->ulWidth)
                continue;
            if (P->ulWidth > R->ulWidth + 1)
                break;
            JB2_ULong score;
            if ((r = JB2_Component_Match_Calculate_Score(m, pMemory, P, 0, &score, !g->ulLossless)) != 0)
                break;
            // The topology check runs only for a score that beats the best so far. A candidate
            // that fails it leaves the previous best in place.
            if (score < best) {
                JB2_ULong same = 0;
                if ((r = _JB2_Component_Check_Topology(R, pMemory, P, &same)) != 0)
                    break;
                if (same) {
                    best = score;
                    bestClass = pc;
                    bestP = P;
                }
            }
        }
        if (r || !bestP)
            continue;
        JB2_ULong const c = R->ulNumberPixels < bestP->ulNumberPixels ? R->ulNumberPixels : bestP->ulNumberPixels;
        // The limit is based on the smaller pixel count, but on at least 40, so small components
        // can still match. With factor 0.8, 25 pixels give 40 * 0.8 = 32 and 200 pixels give 160,
        // and the score must be below that.
        JB2_ULong const limit = static_cast<JB2_ULong>(static_cast<double>(c > 40 ? c : 40) * g->dQualityFactor);
        if (best < limit) {
            JB2_Component_Class_Set_Match(cls, bestP, static_cast<signed char>(d));
            JB2_Component_Class_Increment_Node_Degree(cls, 0);
            JB2_Component_Class_Increment_Node_Degree(bestClass, 0);
        }
    }
    // Reached on success and after errors alike, since the loops leave by break and do not return.
    if (m)
        JB2_Component_Match_Delete(&m, pMemory);
    return r;
}
