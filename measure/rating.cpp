/*
 * Turns one run's nanoseconds into a speed factor and a text for its place on the rating scale. A
 * band base still 0 after the scan means that no band took the factor.
 */
#include "measure/rating.hpp"

#include "bench/rating_scale.hpp"

namespace calcmeter::measure {

Rating rateRun(std::int64_t nanoseconds) {
  Rating rating;
  // The elapsed time as the program keeps it: in single precision.
  rating.speedFactor = speedFactor(static_cast<float>(static_cast<double>(nanoseconds) * 1e-9));
  for (int band = 0; band < bandCount; ++band) {
    if (factorInBand(rating.speedFactor, band)) rating.bandBase = bandBase(band);
  }
  if (rating.bandBase != 0) {
    rating.place = "band " + std::to_string(rating.bandBase) + " to " + std::to_string(rating.bandBase + bandWidth);
  } else {
    rating.place = rating.speedFactor < 1 ? "beyond the graph (<1)" : "beyond the graph (>253)";
  }
  return rating;
}

}  // namespace calcmeter::measure
