// Names for GoogleTest's parameterised tests, from their parameters: one
// part for each, joined by "_", each behind the label given for it.
#ifndef TAMRIK_TESTS_TEST_NAMES_HPP
#define TAMRIK_TESTS_TEST_NAMES_HPP

#include "scan.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

// The part that a parameter gives: a case's name, a path's name, a number.
inline std::string name_part(tamrik::scan_path path) {
  return tamrik::scan_path_name(path);
}
inline std::string name_part(std::size_t number) {
  return std::to_string(number);
}
template <class Case> std::string name_part(const Case& c) {
  return c.name;
}

// The parts of a parameter, a tuple or a single value.
template <class... Parts> std::vector<std::string> name_parts(const std::tuple<Parts...>& param) {
  return std::apply(
      [](const Parts&... parts) { return std::vector<std::string>{name_part(parts)...}; }, param);
}
template <class Param> std::vector<std::string> name_parts(const Param& param) {
  return {name_part(param)};
}

// `labels` go before the parts in turn ("pieces" and 5 make "pieces5");
// the parts without one stand alone.
class parameter_name {
public:
  parameter_name(std::initializer_list<const char*> labels = {}) : labels_(labels) {}

  template <class Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
    std::string name;
    const std::vector<std::string> parts = name_parts(info.param);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      name += (i == 0 ? "" : "_") + std::string(i < labels_.size() ? labels_[i] : "") + parts[i];
    }
    return name;
  }

private:
  std::vector<const char*> labels_;
};

#endif
