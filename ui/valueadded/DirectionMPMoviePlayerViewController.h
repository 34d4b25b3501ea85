#pragma once
// The movie player screen of the value-added videos; the platform's player
// screen as it is.

#include "platform/media/MPMoviePlayerViewController.h"

class DirectionMPMoviePlayerViewController : public MPMoviePlayerViewController {
public:
    using MPMoviePlayerViewController::MPMoviePlayerViewController;
};
