#include "host/macos/resource_bundle_locator.h"

@implementation QvResourceBundleLocator
@end
