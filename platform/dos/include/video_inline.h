// The DOS platform defines every video service out of line (video.cpp).
#pragma once
