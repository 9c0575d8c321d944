// The query's command line: --json, and the product whose carried version
// counts (by default the product beside the query).
#pragma once

#include <string>
#include <vector>

namespace tavrin {

struct QueryArguments {
    bool json = false;
    std::string productPath;  // empty: the product beside the query
    std::string error;        // what is wrong with the command line; empty when nothing
};

// `arguments` leaves out the program's own path. Options: --json (or /json);
// one more argument names the product.
QueryArguments ParseQueryArguments(const std::vector<std::string>& arguments);

}  // namespace tavrin
