/*
 * Reads the arguments in one pass and stops at the first error.
 */
#include "query/query_arguments.h"

namespace tavrin {

QueryArguments ParseQueryArguments(const std::vector<std::string>& arguments) {
    QueryArguments parsed;
    for (const std::string& argument : arguments) {
        // A leading slash may begin a path: "/s" has no later slash or dot and is refused,
        // "/opt/a.exe" is a path.
        if (argument == "--json" || argument == "/json") {
            parsed.json = true;
        } else if (!argument.empty() && (argument[0] == '-' || argument[0] == '/') &&
                   argument.find_first_of("\\/.", 1) == std::string::npos) {
            // "/s" or "-x": an option, not a path
            parsed.error = "unknown option " + argument;
            return parsed;
        } else if (parsed.productPath.empty() && !argument.empty()) {
            parsed.productPath = argument;
        } else {
            // A second path ends here, and so does an empty argument.
            parsed.error = "one product path at most";
            return parsed;
        }
    }
    return parsed;
}

}  // namespace tavrin
