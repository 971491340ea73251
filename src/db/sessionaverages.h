#pragma once

// The averages over all recorded test sessions that the statistics screen
// shows; 0.0 where there is nothing to average.
struct SessionAverages {
    double trialsPerSession = 0.0; // planned trials
    double responseTimePerTrial = 0.0; // seconds, pooled over all trials
    double durationPerSession = 0.0; // seconds
    double successPerSession = 0.0; // percent of all trials answered right
};
