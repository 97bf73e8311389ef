// The guards of what a backend does ahead of the program: a tree's listings
// read ahead, a plan of copies. Each ends its work when it goes.

#include "platform/backend.h"
#include "platform/platform.h"

#include <utility>

namespace plat {

TListingAhead::TListingAhead(TListingAhead&& Other) noexcept
    : Ticket(std::exchange(Other.Ticket, -1)) {}

TListingAhead& TListingAhead::operator=(TListingAhead&& Other) noexcept {
  if (this != &Other) {
    backend::EndListingAhead(std::exchange(Ticket, std::exchange(Other.Ticket, -1)));
  }
  return *this;
}

TListingAhead::~TListingAhead() {
  backend::EndListingAhead(Ticket);
}

TCopyPlan::TCopyPlan(TCopyPlan&& Other) noexcept : Id(std::exchange(Other.Id, 0)) {}

TCopyPlan& TCopyPlan::operator=(TCopyPlan&& Other) noexcept {
  if (this != &Other) {
    backend::EndCopyPlan(std::exchange(Id, std::exchange(Other.Id, 0)));
  }
  return *this;
}

TCopyPlan::~TCopyPlan() {
  backend::EndCopyPlan(Id);
}

} // namespace plat
