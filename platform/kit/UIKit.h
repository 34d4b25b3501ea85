#pragma once
// Everything of the view kit in one include.

#include "platform/kit/Geometry.h"
#include "platform/kit/Resources.h"
#include "platform/kit/TextMeasure.h"
#include "platform/kit/UIColor.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UIFont.h"
#include "platform/kit/UIImage.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UIPickerView.h"
#include "platform/kit/UIScrollView.h"
#include "platform/kit/UITableView.h"
#include "platform/kit/UITextField.h"
#include "platform/kit/UIView.h"
