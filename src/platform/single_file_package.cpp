#include "platform/single_file_package.h"

namespace varnholt {

SingleFilePackage single_file_package()
{
    return {};
}

} // namespace varnholt
