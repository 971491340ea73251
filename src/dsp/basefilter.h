#pragma once

#include <vector>

// Interface of an audio filter. Owners hold filters through this type and
// delete them through the virtual destructor.
class BaseFilter {
public:
    virtual ~BaseFilter() = default;
    virtual std::vector<float> process_buffer(std::vector<float>& buffer) = 0;
    virtual float process_sample(float sample) = 0;
};
