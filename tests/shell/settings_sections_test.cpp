// The settings section registry the areas add their sections to.
#include <gtest/gtest.h>

#include "client/shell/settings_sections.hpp"

using namespace nimbora;

// The same path is registered twice in each order, owner before placeholder and placeholder before
// owner, and find returns the owner's label both times, so a placeholder never overrides an owner.
TEST(Registry, AnOwnersSectionReplacesThePlaceholderInAnyOrder) {
  shell::SettingsSections sections;
  sections.add({.path = "teste-ordem", .label = "Dono", .order = 5});
  sections.add({.path = "teste-ordem", .label = "Lugar", .order = 5, .placeholder = true});
  EXPECT_EQ(sections.find("teste-ordem")->label, "Dono");
  sections.add({.path = "teste-outra", .label = "Lugar", .placeholder = true});
  sections.add({.path = "teste-outra", .label = "Dono"});
  EXPECT_EQ(sections.find("teste-outra")->label, "Dono");
}
