#pragma once

// The damping schedule of the sixteen-point fit (a Levenberg-Marquardt control loop), kept apart
// from the model's mathematics so that it can be driven by a scripted problem.
//
// The problem type supplies:
//   double sumOfSquares();          sum of squares at the parameters as they stand now
//   double step(double lambda);     one damped step from the parameters as they stand (the step
//                                   stays applied whatever it gives); returns the new sum of squares
//   bool parametersFinite() const;  every parameter is a finite number
//
// A rejected step is never undone: the next, more strongly damped step starts where it left off.
// Threading: runs entirely on the caller's thread; no state of its own.

#include <cmath>

enum class DampingEnd {
    Stalled,    // a run of rejected steps drove the damping past its ceiling (the normal end)
    NonFinite,  // the sum of squares or a parameter stopped being a finite number
    StepLimit,  // the bound on the number of steps was reached
};

struct DampingOutcome {
    int accepted = 0;  // steps that lowered the sum of squares
    int steps = 0;     // steps taken, accepted and rejected
    DampingEnd end = DampingEnd::Stalled;
    double best = 0.0;    // sum of squares after the last accepted step (the start sum without one)
    double lambda = 0.0;  // damping of the last step taken
};

struct DampingLimits {
    double startLambda = 0.001;
    double ceiling = 1e7;  // a retry whose damping is above this ends the fit
    double goodEnough = 200.0;
    int maxSteps = 1000;  // steps of every kind; bounds a fit that keeps creeping downwards
};

template <class Problem>
DampingOutcome runDampingSchedule(Problem& problem, const DampingLimits& limits = {}) {
    DampingOutcome out;
    double lambda = limits.startLambda;
    double prev = problem.sumOfSquares();
    out.best = prev;
    out.lambda = lambda;
    if (!std::isfinite(prev) || !problem.parametersFinite()) {
        out.end = DampingEnd::NonFinite;
        return out;
    }

    // One step at the given damping; false when the fit must end (its reason is in out.end).
    double cur = prev;
    auto takeStep = [&](double damping) {
        if (out.steps >= limits.maxSteps) {
            out.end = DampingEnd::StepLimit;
            return false;
        }
        out.lambda = damping;
        cur = problem.step(damping);
        ++out.steps;
        if (!std::isfinite(cur) || !problem.parametersFinite()) {
            out.end = DampingEnd::NonFinite;
            return false;
        }
        return true;
    };

    // The loop condition never ends the fit by itself (lambda is at most ceiling / 10 or back at the
    // start value whenever it is tested); it is kept because it is the fit's documented rule.
    while (prev > limits.goodEnough || lambda < limits.ceiling) {
        if (!takeStep(lambda))
            return out;
        if (!(cur < prev)) {
            for (;;) {
                lambda *= 10.0;
                if (!takeStep(lambda))
                    return out;
                if (lambda > limits.ceiling) {
                    out.end = DampingEnd::Stalled;
                    return out;
                }
                if (cur < prev)
                    break;
            }
            lambda /= 10.0;
        } else {
            lambda = limits.startLambda;
        }
        prev = cur;
        out.best = prev;
        ++out.accepted;
    }
    out.end = DampingEnd::Stalled;
    return out;
}
