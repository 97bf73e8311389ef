/*
 * Keeps the list that every TOffer joins when made and leaves when destroyed, and registers one
 * entry that forgets them all or tells whether any has learnt something.
 */
#include "platform/posix/base/offers.h"
#include "platform/remembered.h"

#include <algorithm>
#include <vector>

namespace plat::posix {

namespace {

std::vector<TOffer*>& Offers() {
  // Built at first use, so an offer made before main() finds it ready.
  static std::vector<TOffer*> List;
  return List;
}

} // namespace

TOffer::TOffer() {
  Offers().push_back(this);
}

TOffer::~TOffer() {
  auto& List = Offers();
  List.erase(std::remove(List.begin(), List.end(), this), List.end());
}

namespace {

const TRemembered OffersRemembered("what the system offers", ForgetOffers, []() noexcept {
  for (const TOffer* Offer : Offers()) {
    if (Offer->Known()) {
      return true;
    }
  }
  return false;
});

} // namespace

void ForgetOffers() noexcept {
  for (TOffer* Offer : Offers()) {
    Offer->Forget();
  }
}

} // namespace plat::posix
