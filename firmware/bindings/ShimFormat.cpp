// The shim's writers of region, point, threshold and result-list texts.
#include "bindings/Shim.h"

#include <cstring>

namespace lmsx {

namespace {

char* emptyText()
{
    char* text = new char[1];
    text[0] = '\0';
    return text;
}

}  // namespace

char* Shim::Point2String(const Point&) { return emptyText(); }
char* Shim::Region2String(const Tcl_Region&) { return emptyText(); }
char* Shim::PointArray2String(const Point*, int) { return emptyText(); }
char* Shim::Array2String(const int*, int) { return emptyText(); }
char* Shim::Thresh2String(const TY_THRESHOLD&) { return emptyText(); }
char* Shim::Masks2String(std::list<Tcl_Region>) { return emptyText(); }
char* Shim::Vector2String(const std::vector<unsigned char>&) { return emptyText(); }
char* Shim::Vector2String(const std::vector<short>&) { return emptyText(); }
char* Shim::Vector2String(const std::vector<TY_EDGE_ELEMENT>&) { return emptyText(); }
char* Shim::Vector2String(const std::vector<TY_OBJECT_ELEMENT>&) { return emptyText(); }
char* Shim::Vector2String(const std::vector<NGC_POINT_F>&) { return emptyText(); }
char* Shim::Vector2String(const std::vector<TY_BLOB_DATA>&) { return emptyText(); }
char* Shim::Vector2String(const std::vector<GEO_MATCH_POINT>&) { return emptyText(); }

}  // namespace lmsx
