#pragma once

// The class whose bundle holds the executable's resources; it has no behaviour of its own and
// exists only to be named by +[NSBundle bundleForClass:].
#ifdef __OBJC__
#import <Foundation/Foundation.h>

@interface QvResourceBundleLocator : NSObject
@end
#endif
